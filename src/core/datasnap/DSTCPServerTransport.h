#pragma once
// The TCP transport: a listener of the connection engine (DSConnections.h) whose connections
// speak the TCP protocol (TDSTcpSession). Calls on different connections run at the same time and
// a long call holds only its own connection. Bounded: the size of one request, and the time a
// started request (or a new connection's first bytes, or a reply) may take to move.
#include <cstdint>
#include <memory>
#include <string>

#include "core/datasnap/DSEngine.h"

namespace vantrel {

class TDSConnections;

class TDSTCPServerTransport {
 public:
  // connections: the engine shared with the HTTP service; empty = one of its own.
  explicit TDSTCPServerTransport(std::shared_ptr<const TDSEngine> engine,
                                 std::shared_ptr<TDSConnections> connections = nullptr);
  ~TDSTCPServerTransport();
  TDSTCPServerTransport(const TDSTCPServerTransport&) = delete;
  TDSTCPServerTransport& operator=(const TDSTCPServerTransport&) = delete;

  // Listens on all interfaces (or bindAddress); port 0 picks a free port. Throws Exception with the
  // system's message when the port cannot be bound.
  void Start(uint16_t port, const std::string& bindAddress = "");
  // Stops listening and ends every client connection. A connection that is inside a remote method
  // finishes that call and then ends; Stop does not wait for it.
  void Stop();
  bool Active() const;
  uint16_t LocalPort() const;  // the bound port while active
  size_t ConnectionCount() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace vantrel
