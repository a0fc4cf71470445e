#pragma once
// The HTTP service: REST calls (TDSRestDispatcher) over HTTP/1.1 with keep-alive. Request parsing
// and connection handling are Boost.Beast's. One worker thread per HTTP connection, so a call that
// waits (an approval prompt) holds only its own connection. Bounded: connections, request size,
// idle time of a keep-alive connection.
#include <cstdint>
#include <memory>
#include <string>

#include "core/datasnap/DSEngine.h"

namespace vantrel {

class TDSHTTPService {
 public:
  explicit TDSHTTPService(std::shared_ptr<const TDSEngine> engine);
  ~TDSHTTPService();
  TDSHTTPService(const TDSHTTPService&) = delete;
  TDSHTTPService& operator=(const TDSHTTPService&) = delete;

  // Port 0 picks a free port. Throws Exception with the system's message.
  void Start(uint16_t port, const std::string& bindAddress = "");
  // Stops listening, ends every connection and the REST sessions.
  void Stop();
  bool Active() const;
  uint16_t LocalPort() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace vantrel
