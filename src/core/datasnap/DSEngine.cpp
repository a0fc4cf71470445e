#include "core/datasnap/DSEngine.h"

#include <chrono>

namespace vantrel {

int64_t TDSEngine::Now() const {
  if (NowMs) return NowMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const char* DSClientKindText(TDSClientKind kind) {
  switch (kind) {
    case TDSClientKind::Tcp: return "TCP";
    case TDSClientKind::Rest: return "REST";
    case TDSClientKind::Tunnel: return "tunnel";
    case TDSClientKind::Upgraded: return "WebSocket";
  }
  return "";
}

const char* DSEndReasonText(TDSEndReason reason) {
  switch (reason) {
    case TDSEndReason::None: return "";
    case TDSEndReason::ClientClosed: return "client closed";
    case TDSEndReason::LinkLost: return "link lost";
    case TDSEndReason::TimedOut: return "timed out";
    case TDSEndReason::SessionExpired: return "session expired";
    case TDSEndReason::MadeRoom: return "closed to make room";
    case TDSEndReason::BadRequest: return "bad request";
    case TDSEndReason::ServerClosed: return "server closed";
    case TDSEndReason::Revoked: return "revoked";
  }
  return "";
}

}  // namespace vantrel
