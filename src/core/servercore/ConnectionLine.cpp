#include "core/servercore/ConnectionLine.h"

#include "core/servercore/ActivityLog.h"

namespace vantrel {

std::string ConnectionLine(bool connected, const TDSConnectionEvent& e) {
  std::string line = connected ? "Connected: " : "Disconnected: ";
  line += DSClientKindText(e.Kind);
  if (!e.PeerAddress.empty()) line += " " + e.PeerAddress;
  if (connected) return line;
  if (!e.ClientId.empty()) line += ", device " + TActivityLog::FormatValue(e.ClientId);
  if (e.Reason != TDSEndReason::None) line += std::string(", ") + DSEndReasonText(e.Reason);
  return line;
}

}  // namespace vantrel
