#pragma once
// What the transports of one server share: the method table, the bounds on what a client may
// send, and the connect/disconnect notifications for the hosting.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/datasnap/DSHttpSite.h"
#include "core/datasnap/DSMethodTable.h"
#include "core/datasnap/DSPeer.h"

namespace vantrel {

struct TDSLimits {
  size_t MaxMessageBytes = 16 * 1024 * 1024;  // one request (TCP), one tunnel's unread output
  // HTTP, as mature servers bound it: a request body (what REST and the tunnel carry is a few KB),
  // the request line, the request line and headers together, and the number of headers.
  size_t MaxHttpBodyBytes = 1024 * 1024;
  size_t MaxHttpTargetBytes = 8 * 1024;
  size_t MaxHttpHeaderBytes = 16 * 1024;
  size_t MaxHttpHeaders = 100;
  // Connections of both transports together. When they are all taken, the connection that has been
  // idle longest (at least MinIdleToMakeRoomMs) and is not pinned is closed for the newcomer; when
  // there is none, the newcomer is closed.
  size_t MaxConnections = 2048;
  size_t MaxConnectionsPerAddress = 512;  // one client address; its own longest-idle one makes room
  int MinIdleToMakeRoomMs = 2000;
  size_t MaxCommandsPerConnection = 1024;  // prepared commands held by one TCP connection
  int StallTimeoutMs = 60000;              // a request (or reply) that stops moving half way is dropped
  int HeaderTimeoutMs = 10000;             // an HTTP request's headers, from its first byte
  int HttpIdleTimeoutMs = 30000;           // an idle HTTP keep-alive connection is closed
  // TCP keep-alive on every accepted socket: a peer that is gone is noticed after about
  // idle + interval x probes (where the system lets the probe count be set).
  int KeepAliveIdleMs = 2000;
  int KeepAliveIntervalMs = 1000;
  int KeepAliveProbes = 5;
  int IoThreads = 2;                       // serving sockets; more join while calls block
  int64_t RestSessionTimeoutMs = 1200000;  // REST sessions expire after 20 minutes unused
  size_t MaxRestSessions = 1000;           // beyond this the longest-unused idle session goes
  size_t MaxRestSessionsPerAddress = 250;  // sessions one client address may start
};

// Why a connection or session ended.
enum class TDSEndReason {
  None,            // not ended (connect notifications)
  ClientClosed,    // the client closed the connection, disconnected or closed its session
  LinkLost,        // the connection broke: reset, or keep-alive probes unanswered
  TimedOut,        // a request or reply stopped moving half way, or an idle connection's time ran out
  SessionExpired,  // a session unused for its time-out
  MadeRoom,        // closed to make room for another client
  BadRequest,      // the client sent what the protocol does not allow (malformed, too large)
  ServerClosed,    // ended by the server: the service stopped, or the server ended this client
  Revoked,         // the server stopped serving this client (TDSServer::CloseClient)
};

// Short lower-case texts for logs: "TCP", "REST", "tunnel", "WebSocket"; "client closed", ...
const char* DSClientKindText(TDSClientKind kind);
const char* DSEndReasonText(TDSEndReason reason);

struct TDSConnectionEvent {
  uint64_t ConnectionId = 0;
  std::string Protocol;  // "tcp/ip" or "http"
  TDSClientKind Kind = TDSClientKind::Tcp;
  std::string PeerAddress;  // as "address:port", when known
  // Who the client's calls said it was (TDSMethodInstance::ClientId), when known; on disconnect.
  std::string ClientId;
  TDSEndReason Reason = TDSEndReason::None;  // on disconnect
};

class IDSHttpExtension;

struct TDSEngine {
  explicit TDSEngine(std::shared_ptr<TDSMethodTable> table) : Table(std::move(table)) {}
  std::shared_ptr<TDSMethodTable> Table;
  TDSLimits Limits;
  // Called on the connection's worker thread; must not block.
  std::function<void(const TDSConnectionEvent&)> OnConnect;
  std::function<void(const TDSConnectionEvent&)> OnDisconnect;
  // Monotonic milliseconds for session expiry; empty = the steady clock.
  std::function<int64_t()> NowMs;
  int64_t Now() const;  // NowMs, or the steady clock
  // What the HTTP service serves besides DataSnap (pages, WebSocket upgrades); may be empty.
  std::shared_ptr<IDSHttpExtension> HttpExtension;
  // The server's own names, for the HTTP requests a browser may have sent (DSHttpSite.h).
  TDSHttpSite HttpSite;
};

}  // namespace vantrel
