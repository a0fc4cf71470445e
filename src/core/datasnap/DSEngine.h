#pragma once
// What the transports of one server share: the method table, the bounds on what a client may
// send, and the connect/disconnect notifications for the hosting.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/datasnap/DSMethodTable.h"

namespace vantrel {

struct TDSLimits {
  size_t MaxMessageBytes = 16 * 1024 * 1024;  // one request (TCP) or one request body (HTTP)
  size_t MaxConnections = 256;                // per transport; more are closed at once
  size_t MaxCommandsPerConnection = 1024;     // prepared commands held by one TCP connection
  int StallTimeoutMs = 60000;                 // a request that stops arriving half way is dropped
  int HttpIdleTimeoutMs = 120000;             // an idle HTTP keep-alive connection is closed
  int64_t RestSessionTimeoutMs = 1200000;     // REST sessions expire after 20 minutes unused
  size_t MaxRestSessions = 1000;              // beyond this the longest-unused idle session goes
};

struct TDSConnectionEvent {
  uint64_t ConnectionId = 0;
  std::string Protocol;     // "tcp/ip" or "http"
  std::string PeerAddress;  // as "address:port", when known
};

struct TDSEngine {
  explicit TDSEngine(std::shared_ptr<TDSMethodTable> table) : Table(std::move(table)) {}
  std::shared_ptr<TDSMethodTable> Table;
  TDSLimits Limits;
  // Called on the connection's worker thread; must not block.
  std::function<void(const TDSConnectionEvent&)> OnConnect;
  std::function<void(const TDSConnectionEvent&)> OnDisconnect;
  // Monotonic milliseconds for session expiry; empty = the steady clock.
  std::function<int64_t()> NowMs;
};

}  // namespace vantrel
