#pragma once
// The HTTP service: REST calls and the tunnel (TDSRestDispatcher) over HTTP/1.1 with keep-alive,
// on a listener of the connection engine (DSConnections.h). Request parsing is Boost.Beast's.
// A call that waits (an approval prompt) holds only its own connection. Bounded: request size,
// the time a request's headers may take from its first byte, the idle time of a keep-alive
// connection.
#include <cstdint>
#include <memory>
#include <string>

#include "core/datasnap/DSEngine.h"

namespace vantrel {

class TDSConnections;
class TDSRestDispatcher;

class TDSHTTPService {
 public:
  // connections: the engine shared with the TCP transport; empty = one of its own.
  explicit TDSHTTPService(std::shared_ptr<const TDSEngine> engine,
                          std::shared_ptr<TDSConnections> connections = nullptr);
  ~TDSHTTPService();
  TDSHTTPService(const TDSHTTPService&) = delete;
  TDSHTTPService& operator=(const TDSHTTPService&) = delete;

  // Port 0 picks a free port. Throws Exception with the system's message.
  void Start(uint16_t port, const std::string& bindAddress = "");
  // Stops listening, ends every connection and the REST sessions.
  void Stop();
  bool Active() const;
  uint16_t LocalPort() const;
  size_t ConnectionCount() const;
  // The REST side while active (sessions), else nullptr.
  TDSRestDispatcher* Rest() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace vantrel
