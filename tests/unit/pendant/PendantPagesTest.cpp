// The pendant's pages: which paths are served, entity tags, gzip, and that nothing reaches out.
#include <gtest/gtest.h>

#include <string>

#include "core/pendant/PendantAssets.h"
#include "core/pendant/PendantPages.h"

namespace vantrel {
namespace {

std::string HeaderOf(const TDSHttpResponse& r, const std::string& name) {
  for (const auto& [n, v] : r.Headers)
    if (n == name) return v;
  return {};
}

TDSHttpRequest Get(const std::string& target, std::vector<std::pair<std::string, std::string>> headers = {}) {
  TDSHttpRequest r;
  r.Verb = "GET";
  r.Target = target;
  r.Headers = std::move(headers);
  return r;
}

TEST(PendantPages, ServesThePageItsFilesAndNothingElse) {
  TPendantPages pages;
  struct {
    const char* Target;
    int Status;  // 0: not served here (the service's 404)
    const char* Type;
  } cases[] = {
      {"/", 200, "text/html; charset=utf-8"},
      {"/pendant/", 200, "text/html; charset=utf-8"},
      {"/pendant", 200, "text/html; charset=utf-8"},
      {"/pendant/?from=qr", 200, "text/html; charset=utf-8"},
      {"/pendant/qr", 200, "text/html; charset=utf-8"},
      {"/pendant/pendant.js", 200, "text/javascript; charset=utf-8"},
      {"/pendant/devicecode.js", 200, "text/javascript; charset=utf-8"},
      {"/pendant/pendant.css", 200, "text/css; charset=utf-8"},
      {"/pendant/qrcode.js", 200, "text/javascript; charset=utf-8"},
      {"/pendant/manifest.webmanifest", 200, "application/manifest+json"},
      {"/pendant/icon-192.png", 200, "image/png"},
      {"/pendant/addresses", 200, "application/json"},
      {"/pendant/nothing.js", 0, ""},
      {"/pendant/../CMakeLists.txt", 0, ""},
      {"/favicon.ico", 0, ""},
      {"/datasnap/rest/TdtmdlServerMethods/GetServerVersion", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Target);
    auto r = pages.Serve(Get(c.Target));
    if (!c.Status) {
      EXPECT_FALSE(r);
      continue;
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, c.Status);
    EXPECT_EQ(HeaderOf(*r, "Content-Type"), c.Type);
    EXPECT_FALSE(r->Body.empty());
    EXPECT_EQ(HeaderOf(*r, "Cache-Control"), "no-cache");
  }
  TDSHttpRequest post = Get("/pendant/");
  post.Verb = "POST";
  EXPECT_EQ(pages.Serve(post)->Status, 405);
}

TEST(PendantPages, EntityTagAndGzip) {
  TPendantPages pages;
  const TPendantAsset* js = FindPendantAsset("pendant.js");
  ASSERT_TRUE(js);
  ASSERT_FALSE(js->Gzip.empty());  // a script compresses well

  auto plain = *pages.Serve(Get("/pendant/pendant.js"));
  EXPECT_EQ(plain.Body, js->Bytes);
  EXPECT_EQ(HeaderOf(plain, "Content-Encoding"), "");
  std::string tag = HeaderOf(plain, "ETag");
  ASSERT_FALSE(tag.empty());

  auto packed = *pages.Serve(Get("/pendant/pendant.js", {{"accept-encoding", "gzip, deflate, br"}}));
  EXPECT_EQ(HeaderOf(packed, "Content-Encoding"), "gzip");
  EXPECT_EQ(packed.Body, js->Gzip);
  EXPECT_LT(packed.Body.size(), plain.Body.size());
  EXPECT_EQ(packed.Body.substr(0, 2), "\x1f\x8b");
  std::string packedTag = HeaderOf(packed, "ETag");
  EXPECT_NE(packedTag, tag);  // another representation, another tag
  EXPECT_EQ(HeaderOf(packed, "Vary"), "Accept-Encoding");

  EXPECT_EQ(HeaderOf(*pages.Serve(Get("/pendant/pendant.js", {{"accept-encoding", "gzip;q=0"}})), "Content-Encoding"),
            "");

  // If-None-Match with the tag of the representation the browser holds: 304 without a body
  auto again = *pages.Serve(Get("/pendant/pendant.js", {{"if-none-match", tag}}));
  EXPECT_EQ(again.Status, 304);
  EXPECT_TRUE(again.Body.empty());
  auto againPacked = *pages.Serve(
      Get("/pendant/pendant.js", {{"accept-encoding", "gzip"}, {"if-none-match", "W/\"x\", " + packedTag}}));
  EXPECT_EQ(againPacked.Status, 304);
  EXPECT_EQ(pages.Serve(Get("/pendant/pendant.js", {{"if-none-match", "\"stale\""}}))->Status, 200);

  // a PNG does not pay to compress
  const TPendantAsset* png = FindPendantAsset("icon-192.png");
  ASSERT_TRUE(png);
  EXPECT_TRUE(png->Gzip.empty());
}

TEST(PendantPages, NoExternalUrlsAndSmallEnough) {
  size_t count = 0, packed = 0;
  const TPendantAsset* assets = PendantAssets(count);
  for (size_t i = 0; i < count; ++i) {
    const auto& a = assets[i];
    SCOPED_TRACE(std::string(a.Name));
    if (a.ContentType.rfind("image/png", 0) != 0 && a.Name != "qrcode.js") {
      for (const char* outside : {"https://", "src=\"http", "href=\"http", "url(http", "url(//", "fetch('http"})
        EXPECT_EQ(a.Bytes.find(outside), std::string_view::npos) << outside;
    }
    packed += a.Gzip.empty() ? a.Bytes.size() : a.Gzip.size();
  }
  EXPECT_GE(count, 8u);
  EXPECT_LT(packed, 60u * 1024);  // everything a phone loads, compressed
}

TEST(PendantPages, AddressesForTheQrPage) {
  TPendantPages pages([] { return std::vector<std::string>{"192.168.1.20", "10.0.0.5"}; });
  auto r = *pages.Serve(Get("/pendant/addresses"));
  EXPECT_EQ(r.Body, R"({"addresses":["192.168.1.20","10.0.0.5"]})");
}

}  // namespace
}  // namespace vantrel
