#include "core/pendant/PendantPages.h"

#include <nlohmann/json.hpp>

#include "core/pendant/PendantAssets.h"

namespace vantrel {
namespace {

// The page's own files only; scripts, styles and images come from this server.
constexpr const char* kSecurityPolicy =
    "default-src 'self'; img-src 'self' blob: data:; connect-src 'self'; style-src 'self'; "
    "script-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

bool AcceptsGzip(const std::string& acceptEncoding) {
  // "gzip", "gzip;q=0.8", "deflate, gzip" accept it; "gzip;q=0" refuses it.
  size_t at = 0;
  while (at < acceptEncoding.size()) {
    size_t end = acceptEncoding.find(',', at);
    if (end == std::string::npos) end = acceptEncoding.size();
    std::string item = acceptEncoding.substr(at, end - at);
    at = end + 1;
    std::string token;
    for (char c : item) token.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    token.erase(0, token.find_first_not_of(" \t"));
    if (token.rfind("gzip", 0) != 0 && token.rfind("*", 0) != 0) continue;
    size_t q = token.find("q=");
    if (q != std::string::npos && std::strtod(token.c_str() + q + 2, nullptr) <= 0) return false;
    return true;
  }
  return false;
}

bool MatchesETag(const std::string& ifNoneMatch, std::string_view etag) {
  if (ifNoneMatch.empty()) return false;
  if (ifNoneMatch.find('*') != std::string::npos) return true;
  // a list of tags, each possibly weak (W/"...")
  size_t at = 0;
  while ((at = ifNoneMatch.find('"', at)) != std::string::npos) {
    size_t end = ifNoneMatch.find('"', at + 1);
    if (end == std::string::npos) return false;
    if (std::string_view(ifNoneMatch).substr(at, end - at + 1) == etag) return true;
    at = end + 1;
  }
  return false;
}

TDSHttpResponse Plain(int status, std::string body) {
  TDSHttpResponse r;
  r.Status = status;
  r.Body = std::move(body);
  r.Headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  return r;
}

TDSHttpResponse Answer(const TDSHttpRequest& request, std::string_view contentType, std::string_view bytes,
                       std::string_view gzip, const std::string& etag) {
  bool packed = !gzip.empty() && AcceptsGzip(request.Header("accept-encoding"));
  std::string tag = packed ? etag.substr(0, etag.size() - 1) + "-gz\"" : etag;
  TDSHttpResponse r;
  r.Headers = {{"ETag", tag},
               {"Cache-Control", "no-cache"},
               {"X-Content-Type-Options", "nosniff"},
               {"Content-Security-Policy", kSecurityPolicy},
               {"Referrer-Policy", "no-referrer"}};
  if (!gzip.empty()) r.Headers.emplace_back("Vary", "Accept-Encoding");
  if (MatchesETag(request.Header("if-none-match"), tag)) {
    r.Status = 304;
    return r;
  }
  r.Headers.emplace_back("Content-Type", std::string(contentType));
  if (packed) r.Headers.emplace_back("Content-Encoding", "gzip");
  r.Body = std::string(packed ? gzip : bytes);
  return r;
}

}  // namespace

std::optional<TDSHttpResponse> TPendantPages::Serve(const TDSHttpRequest& request) const {
  std::string path = request.Target.substr(0, request.Target.find_first_of("?#"));
  std::string name;
  if (path == "/" || path == "/pendant" || path == "/pendant/" || path == "/index.html") name = "index.html";
  else if (path == "/pendant/qr") name = "qr.html";
  else if (path == "/pendant/addresses") name = "*addresses";
  else if (path.rfind("/pendant/", 0) == 0) name = path.substr(9);
  else return std::nullopt;
  if (name != "*addresses" && !FindPendantAsset(name)) return std::nullopt;
  if (request.Verb != "GET") {
    TDSHttpResponse r = Plain(405, "Only GET is served here.\n");
    r.Headers.emplace_back("Allow", "GET");
    return r;
  }
  if (name == "*addresses") {
    nlohmann::json list = nlohmann::json::array();
    if (FAddresses)
      for (const auto& a : FAddresses()) list.push_back(a);
    std::string body = nlohmann::json{{"addresses", list}}.dump();
    std::string etag = "\"a" + std::to_string(std::hash<std::string>{}(body)) + "\"";
    return Answer(request, "application/json", body, {}, etag);
  }
  const TPendantAsset* a = FindPendantAsset(name);
  return Answer(request, a->ContentType, a->Bytes, a->Gzip, std::string(a->ETag));
}

}  // namespace vantrel
