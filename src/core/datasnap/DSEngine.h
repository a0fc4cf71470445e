#pragma once
// What the transports of one server share: the method table, the bounds on what a client may
// send or cost (DSBudgets.h), and the connect/disconnect notifications for the hosting.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/datasnap/DSBudgets.h"
#include "core/datasnap/DSHttpSite.h"
#include "core/datasnap/DSMethodTable.h"
#include "core/datasnap/DSPeer.h"

namespace vantrel {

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
  mutable TDSBudget Budget{Limits};  // what is held for clients, against Limits; the events counted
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
