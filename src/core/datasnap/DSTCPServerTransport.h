#pragma once
// The TCP transport: a listener and one worker thread per client connection. Each worker reads
// its client's bytes, runs the requests (TDSTcpSession) and writes the replies, so calls on
// different connections run at the same time and a long call holds only its own connection.
// Bounded: the number of connections, the size of one request, and the time a started request
// (or a new connection's first bytes) may take to arrive.
#include <cstdint>
#include <memory>
#include <string>

#include "core/datasnap/DSEngine.h"

namespace vantrel {

class TDSTCPServerTransport {
 public:
  explicit TDSTCPServerTransport(std::shared_ptr<const TDSEngine> engine);
  ~TDSTCPServerTransport();
  TDSTCPServerTransport(const TDSTCPServerTransport&) = delete;
  TDSTCPServerTransport& operator=(const TDSTCPServerTransport&) = delete;

  // Listens on all interfaces (or bindAddress); port 0 picks a free port. Throws Exception with the
  // system's message when the port cannot be bound.
  void Start(uint16_t port, const std::string& bindAddress = "");
  // Stops listening and ends every client connection. A worker that is inside a remote method
  // finishes that call on its own and then ends; Stop does not wait for it.
  void Stop();
  bool Active() const;
  uint16_t LocalPort() const;  // the bound port while active
  size_t ConnectionCount() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace vantrel
