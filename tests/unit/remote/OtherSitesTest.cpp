// Requests a page of another web site can make a browser send: refused before anything runs, while
// the server's own pages, clients that are not browsers and the monitor keep working.
#include <gtest/gtest.h>

#include <string>

#include "support/RawClient.h"
#include "unit/ServerFixture.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

const std::string Id = "5B2C0E4A-1D3F-4C6B-9A8E-7F1D2C3B4A5E";

TEST(OtherSites, OnlyTheServersOwnPagesAndNonBrowserClientsAreServed) {
  TServerFixture f;
  f.Approve(Id);
  const std::string port = std::to_string(f.HttpPort());
  const std::string own = "http://127.0.0.1:" + port, enter = "/datasnap/rest/TdtmdlServerMethods/PressEnter/" + Id;
  auto get = [&](const std::string& path, const std::string& headers) {
    return "GET " + path + " HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n";
  };
  auto host = [&](const std::string& h) { return "Host: " + h + "\r\n"; };
  auto origin = [&](const std::string& o) { return "Origin: " + o + "\r\n"; };
  const std::string body = "\"ZZ\"";
  const std::string typeZZ = "POST /datasnap/rest/TdtmdlServerMethods/%22ExecuteCustomCommand%22/" + Id +
                             " HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nContent-Type: text/plain\r\n";
  const std::string tunnel = "PUT /datasnap/tunnel?dss=0&c=5 HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n";
  const std::string ws = "GET /pendant/ws HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
  struct TCase {
    std::string Name, Request;
    int Status;
    size_t Keys;  // key events the request caused
  };
  const TCase cases[] = {
      // Served: no Origin (a client that is not a browser), the server's own origin.
      {"no origin", get(enter, host("127.0.0.1:" + port)), 200, 2},
      {"no host", "GET " + enter + " HTTP/1.0\r\n\r\n", 200, 2},
      {"own origin, address", get(enter, host("127.0.0.1:" + port) + origin(own)), 200, 2},
      {"own origin, computer name", get(enter, host("ShopPC:" + port) + origin("http://SHOPPC:" + port)), 200, 2},
      {"own origin, localhost", get(enter, host("localhost:" + port) + origin("http://localhost:" + port)), 200, 2},
      {"own origin, local name", get(enter, host("shoppc.local.") + origin("http://shoppc.local:" + port)), 200, 2},
      {"IPv6 loopback host", get(enter, host("[::1]:" + port)), 200, 2},
      {"own text/plain POST", typeZZ + origin(own) + "Content-Length: 4\r\nConnection: close\r\n\r\n" + body, 200, 4},
      {"own page", get("/pendant/", host("127.0.0.1:" + port)), 200, 0},
      {"own WebSocket", ws + origin(own) + "\r\n", 101, 0},
      // OPTIONS runs nothing.
      {"OPTIONS", "OPTIONS " + enter + " HTTP/1.1\r\n" + host("127.0.0.1:" + port) + "Connection: close\r\n\r\n", 204,
       0},
      // Another web site's page.
      {"foreign GET", get(enter, host("127.0.0.1:" + port) + origin("http://evil.example")), 403, 0},
      {"foreign text/plain POST",
       typeZZ + origin("http://evil.example:" + port) + "Content-Length: 4\r\nConnection: close\r\n\r\n" + body, 403,
       0},
      {"foreign tunnel", tunnel + origin("http://evil.example") + "Content-Length: 5\r\nConnection: close\r\n\r\nxxxxx",
       403, 0},
      {"foreign WebSocket", ws + origin("http://evil.example") + "\r\n", 403, 0},
      {"null origin", get(enter, host("127.0.0.1:" + port) + origin("null")), 403, 0},
      {"other port", get(enter, host("127.0.0.1:" + port) + origin("http://127.0.0.1:1")), 403, 0},
      {"https origin", get(enter, host("127.0.0.1:" + port) + origin("https://127.0.0.1:" + port)), 403, 0},
      {"foreign OPTIONS",
       "OPTIONS " + enter + " HTTP/1.1\r\n" + host("127.0.0.1:" + port) + origin("http://evil.example") +
           "Connection: close\r\n\r\n",
       403, 0},
      {"two origins", get(enter, host("127.0.0.1:" + port) + origin(own) + origin("http://evil.example")), 403, 0},
      // A foreign host name pointed at this computer (DNS rebinding).
      {"foreign host", get(enter, host("evil.example:" + port)), 403, 0},
      {"foreign host, own origin", get(enter, host("evil.example:" + port) + origin("http://evil.example:" + port)),
       403, 0},
      {"computer name below a foreign domain", get(enter, host("shoppc.evil.example:" + port)), 403, 0},
      {"foreign host, page", get("/pendant/addresses", host("evil.example:" + port)), 403, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const size_t before = f.Keyboard.Events().size();
    std::string head = AnswerHead(f.HttpPort(), c.Request);
    EXPECT_EQ(AnswerStatus(head), c.Status) << head;
    EXPECT_EQ(head.find("Access-Control-Allow"), std::string::npos) << head;
    EXPECT_EQ(f.Keyboard.Events().size() - before, c.Keys);
  }
  // The monitor's transport, TCP, is not HTTP and carries no browser's requests.
  auto monitor = f.Client();
  EXPECT_EQ(monitor->dtmdlServerMethods()->GetServerName(), "SHOPPC");
}

}  // namespace
