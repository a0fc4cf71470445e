#pragma once
// Which requests the HTTP service serves when a browser may have sent them. A page of any other web
// site can make a browser send requests here (plain GETs and text/plain POSTs go without asking the
// server first), and once it has pointed a host name of its own at this computer's address it can
// read the answers too. So, when the site is checked (TDSHttpSite):
//
// - a Host header must name this server: localhost, a loopback address, the address the request
//   came in on, or one of the names (a computer name also followed by ".local"); letter case and a
//   trailing dot aside, any port;
// - an Origin header, which browsers add to the requests a page makes on its own and to every
//   WebSocket, must be the server's own origin: "http://" + such a host + ":" + the port the
//   request came in on (no port: 80). "null" (a sandboxed page, a file, a redirect) is foreign.
//
// A request without Host or Origin (a client that is not a browser) is served as before. A refused
// request is answered 403 with {"error":...} and runs nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct TDSHttpSite {
  bool Checked = false;  // false: every request is served whatever its Host and Origin
  // Names of this server besides localhost and its addresses (the computer name).
  std::vector<std::string> Names;
};

// What one request says of where it came from.
struct TDSHttpRequestSite {
  std::optional<std::string_view> Host, Origin;  // none when the header is absent
  bool Repeated = false;                         // Host or Origin given more than once
  std::string LocalAddress;                      // the address the request came in on
  uint16_t LocalPort = 0;
};

// Empty when the request may be served; otherwise the error text of the refusal.
std::string DSHttpSiteRefusal(const TDSHttpSite& site, const TDSHttpRequestSite& request);

}  // namespace vantrel
