// An HTTP request as the service reads it: the parser with the service's bounds, fed in two parts,
// the head's checks, then what the service copies out of a complete request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "core/datasnap/DSHttpHead.h"
#include "core/datasnap/DSRestPath.h"

using namespace vantrel;
namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TDSLimits limits;
  if (size == 0) return 0;
  const size_t split = data[0] % size;
  http::request_parser<http::string_body> parser;
  DSBoundHttpParser(parser, limits);
  const std::pair<size_t, size_t> parts[] = {{1, split > 0 ? split - 1 : 0}, {split, size - split}};
  std::string pending;
  for (auto [from, n] : parts) {
    pending.append(reinterpret_cast<const char*>(data) + from, n);
    boost::beast::error_code ec;
    size_t used = parser.put(boost::asio::buffer(pending), ec);
    pending.erase(0, used);
    if (ec == http::error::need_more) continue;
    if (ec) return 0;
    if (parser.is_header_done() && DSHttpHeadRefusal(parser.get(), limits)) return 0;
    if (parser.is_done()) break;
  }
  if (!parser.is_done()) return 0;
  const auto& req = parser.get();
  if (req.body().size() > limits.MaxHttpBodyBytes) std::abort();
  std::string target(req.target());
  DSParseRestTarget(std::string(req.method_string()), target);
  for (const auto& f : req) {
    std::string name(f.name_string());
    std::string value(f.value());
  }
  return 0;
}
