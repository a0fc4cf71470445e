#include "core/datasnap/DSEngine.h"

namespace vantrel {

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
  }
  return "";
}

}  // namespace vantrel
