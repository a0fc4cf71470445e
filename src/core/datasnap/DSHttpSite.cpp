#include "core/datasnap/DSHttpSite.h"

#include <boost/asio/ip/address.hpp>

#include "core/base/Text.h"

namespace vantrel {
namespace {

namespace ip = boost::asio::ip;

std::optional<ip::address> AddressOf(std::string_view text) {
  boost::system::error_code ec;
  ip::address a = ip::make_address(std::string(text), ec);
  if (ec) return std::nullopt;
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, a.to_v6());
  return a;
}

// "host", "host:port", "[v6]" or "[v6]:port" -> host (lower case, brackets and one trailing dot
// removed) and port (empty when none); false when it is none of these.
bool SplitHostPort(std::string_view text, std::string& host, std::string_view& port) {
  port = {};
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = AsciiLower(text.substr(1, close - 1));
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
  } else {
    size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
      if (text.find(':', colon + 1) != std::string_view::npos) return false;  // IPv6 without brackets
      port = text.substr(colon + 1);
      text = text.substr(0, colon);
    }
    host = AsciiLower(text);
    if (!host.empty() && host.back() == '.') host.pop_back();
  }
  if (host.empty()) return false;
  for (char c : port)
    if (c < '0' || c > '9') return false;
  return port.size() <= 5;
}

bool IsOwnHost(const TDSHttpSite& site, const std::string& host, const std::string& localAddress) {
  if (host == "localhost") return true;
  if (std::optional<ip::address> a = AddressOf(host)) {
    if (a->is_loopback()) return true;
    std::optional<ip::address> local = AddressOf(localAddress);
    return local && *a == *local;
  }
  for (const std::string& name : site.Names) {
    const std::string own = AsciiLower(name);
    if (!own.empty() && (host == own || host == own + ".local")) return true;
  }
  return false;
}

}  // namespace

std::string DSHttpSiteRefusal(const TDSHttpSite& site, const TDSHttpRequestSite& r) {
  if (!site.Checked) return {};
  if (r.Repeated) return "Host or Origin given more than once";
  std::string host;
  std::string_view port;
  if (r.Host && !(SplitHostPort(*r.Host, host, port) && IsOwnHost(site, host, r.LocalAddress)))
    return "Unknown host name";
  if (r.Origin) {
    constexpr std::string_view scheme = "http://";
    std::string_view origin = *r.Origin;
    if (origin.size() <= scheme.size() || AsciiLower(origin.substr(0, scheme.size())) != scheme)
      return "Requests from other web sites are refused";
    if (!SplitHostPort(origin.substr(scheme.size()), host, port) || !IsOwnHost(site, host, r.LocalAddress))
      return "Requests from other web sites are refused";
    const std::string_view wanted = port.empty() ? std::string_view("80") : port;
    if (wanted != std::to_string(r.LocalPort)) return "Requests from other web sites are refused";
  }
  return {};
}

}  // namespace vantrel
