#include "core/remote/ClientKind.h"

#include "core/keys/DeviceBook.h"

namespace vantrel {

std::string PeerHost(const std::string& address) {
  if (!address.empty() && address.front() == '[') {
    const size_t close = address.find(']');
    return close == std::string::npos ? address : address.substr(1, close - 1);
  }
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos || address.find(':') != colon) return address;  // no port, or bare IPv6
  return address.substr(0, colon);
}

std::string ClientKindOf(const TDSPeer& peer, bool monitorCalls) {
  switch (peer.Kind) {
    case TDSClientKind::Upgraded: return PendantKindFromUserAgent(peer.UserAgent);
    case TDSClientKind::Rest:
      if (peer.UserAgent.rfind("Mozilla/", 0) == 0) return PendantKindFromUserAgent(peer.UserAgent);
      return DeviceKinds::RestClient;
    case TDSClientKind::Tcp:
    case TDSClientKind::Tunnel: break;
  }
  return monitorCalls ? DeviceKinds::DesktopMonitor : DeviceKinds::TcpClient;
}

bool IsDesktopMonitorCall(std::string_view method) {
  return method == "RegisterDevice" || method == "GetServerName" || method == "GetJobProgress";
}

}  // namespace vantrel
