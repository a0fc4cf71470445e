#pragma once
// Who a connection or session serves, as far as the transport can tell: the kind of client, its
// address and, over HTTP, what the client calls itself. The engine hands it to the instance of the
// served class it creates for the connection or session (TDSMethodInstance::SetPeer).
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// The kind of client a connection or session serves.
enum class TDSClientKind {
  Tcp,       // a TCP protocol connection
  Rest,      // a REST session
  Tunnel,    // a session of the TCP protocol tunnelled over HTTP
  Upgraded,  // an HTTP connection taken over by the HTTP extension (a WebSocket)
};

struct TDSPeer {
  TDSClientKind Kind = TDSClientKind::Tcp;
  std::string Address;    // "a.b.c.d:port", as TDSConnectionEvent::PeerAddress
  std::string UserAgent;  // the User-Agent header (HTTP only), at most kMaxUserAgentBytes
  static constexpr size_t kMaxUserAgentBytes = 1024;
};

// A User-Agent header as a peer keeps it: its first kMaxUserAgentBytes bytes.
inline std::string DSPeerUserAgent(std::string_view header) {
  return std::string(header.substr(0, TDSPeer::kMaxUserAgentBytes));
}

}  // namespace vantrel
