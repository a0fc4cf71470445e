#pragma once
// Hostile peers of the server's HTTP port as a table (requests and WebSocket frames that a careless
// server would crash on, hang on or spend memory on), and what each must get back. Shared by the
// native table test and its subset under Wine.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/RawClient.h"

namespace vantrel::test {

// Bytes that clients sent to the local port and its server has not read yet (the receive queues in
// /proc/net/tcp and tcp6, of this network namespace).
inline long UnreadBy(int port) {
  long unread = 0;
  for (const char* file : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string slot, local, remote, state, queues;
      f >> slot >> local >> remote >> state >> queues;
      if (std::stoi(local.substr(local.rfind(':') + 1), nullptr, 16) == port && state != "0A")
        unread += std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
  }
  return unread;
}

inline constexpr size_t kBodyLimit = 1024 * 1024;  // the largest request body the server reads
inline const std::string kRest = "/datasnap/rest/TdtmdlServerMethods/";
inline const std::string kSocketPath = "/pendant/ws";

inline std::string Nested(size_t levels, const std::string& open, const std::string& close) {
  std::string s;
  s.reserve(levels * (open.size() + close.size()));
  for (size_t i = 0; i < levels; ++i) s += open;
  for (size_t i = 0; i < levels; ++i) s += close;
  return s;
}

inline std::string Request(const std::string& verb, const std::string& target, const std::string& body = "",
                           const std::string& headers = "") {
  return verb + " " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string Repeated(const std::string& unit, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

inline std::string ManyHeaders(int n) {
  std::string h;
  for (int i = 0; i < n; ++i) h += "X-" + std::to_string(i) + ": v\r\n";
  return h;
}

// Stands in Accepted for the server ending the connection (what it wrote before does not matter).
inline const std::string kClosed = "<closed>";

// A hostile peer: what it sends (after a WebSocket handshake when WebSocket is set) and what must
// come back: an answer that contains one of Accepted, or the end of the connection when kClosed is
// one of them.
struct THostileCase {
  std::string Name;
  std::string Bytes;
  std::vector<std::string> Accepted;
  bool WebSocket = false;
  int ReceiveBuffer = 0;
};

inline std::vector<THostileCase> HostileCases() {
  const std::string nestedArrays = Nested(100000, "[", "]");  // 200 KB
  std::string maxBody = "\"" + std::string(kBodyLimit - 2, 'x') + "\"";
  std::string flood;
  for (int i = 0; i < 200000; ++i) flood += WebSocketFrame(1, "-");
  std::string endless = WebSocketFrame(1, "[", false);
  for (int i = 0; i < 100; ++i) endless += WebSocketFrame(0, std::string(100, '['), false);
  const std::string nested500 = "HTTP/1.1 500 Internal Server Error";
  return {
      {"nested arrays in a REST body",
       Request("POST", kRest + "%22KeepAlive%22/", nestedArrays),
       {"{\"error\":\"Message nested too deeply\"}"}},
      {"nested objects in a REST body",
       Request("POST", kRest + "%22KeepAlive%22/", Nested(100000, "{\"a\":", "}")),
       {"{\"error\":\"Message nested too deeply\"}"}},
      {"nested parameters in a REST body",
       Request("POST", kRest + "%22GetJobProgress%22/", "{\"_parameters\":[\"A\"," + nestedArrays + "]}"),
       {"{\"error\":\"Message nested too deeply\"}"}},
      {"nested arrays in a PUT body",
       Request("PUT", kRest + "%22KeepAlive%22/", nestedArrays),
       {"{\"error\":\"Message nested too deeply\"}"}},
      {"nested JSON in a path segment",
       Request("GET", kRest + "GetJobProgress/A/" + Nested(1000, "%5B", "%5D")),
       {nested500}},
      {"nested JSON through the tunnel",
       Request("PUT", "/datasnap/tunnel?dss=0", "{" + nestedArrays),
       {"HTTP/1.1 200 OK"}},
      {"4,097 values in a REST body",
       Request("POST", kRest + "%22KeepAlive%22/", "[" + Repeated("0,", 4096) + "0]"),
       {"{\"error\":\"Message has too many values\"}"}},
      {"a brace and 8 KB of commas through the tunnel",
       Request("PUT", "/datasnap/tunnel?dss=0", "{" + std::string(8192, ',')),
       {"HTTP/1.1 200 OK"}},
      {"the largest body the server reads",
       Request("POST", kRest + "%22KeepAlive%22/", maxBody),
       {"Too many parameters for KeepAlive"}},
      {"a body one byte larger",
       Request("POST", kRest + "%22KeepAlive%22/", maxBody + " "),
       {"HTTP/1.1 413 Payload Too Large"}},
      {"10,000 headers",
       Request("GET", kRest + "GetServerName", "", ManyHeaders(10000)),
       {"HTTP/1.1 431 Request Header Fields Too Large"}},
      {"101 short headers",
       Request("GET", kRest + "GetServerName", "", ManyHeaders(101)),
       {"HTTP/1.1 431 Request Header Fields Too Large"}},
      {"a 1 MB URL",
       Request("GET", kRest + "GetJobProgress/" + std::string(1024 * 1024, 'A')),
       {"HTTP/1.1 431 Request Header Fields Too Large", kClosed}},
      {"a 9 KB URL",
       Request("GET", kRest + "GetJobProgress/" + std::string(9 * 1024, 'A')),
       {"HTTP/1.1 414 URI Too Long"}},
      {"NUL bytes in a device ID", Request("GET", kRest + "MouseDownPosX/%00DEV-A%00"), {nested500}},
      {"invalid UTF-8 in a device ID", Request("GET", kRest + "MouseDownPosX/%FF%FE%C3%28"), {nested500}},
      {"invalid UTF-8 and NUL in a class name", Request("GET", "/datasnap/rest/%FF%00%C3/x"), {nested500}},
      {"a raw NUL byte in the path", Request("GET", kRest + std::string("Get\0Name", 8)), {kClosed}},
      {"raw invalid UTF-8 in the path", Request("GET", kRest + "GetServerName/\xFF\xFE"), {kClosed, nested500}},
      {"invalid UTF-8 in a session ID",
       Request("GET", kRest + "GetServerName", "", "Pragma: dssession=\xFF\xC3\r\n"),
       {"HTTP/1.1 403 Session has expired"}},
      {"nested JSON in a pendant message",
       WebSocketFrame(1, std::string(4000, '[')),
       {"{\"error\":\"Message nested too deeply\"}"},
       true},
      {"NUL bytes in a pendant device ID",
       WebSocketFrame(1, "{\"jog\":\"PosX\",\"id\":\"\\u0000DEV-A\\u0000\"}"),
       {"\"error\":\"Device not authorised\""},
       true},
      {"invalid UTF-8 in a pendant message",  // a text frame must be UTF-8: closed (1007)
       WebSocketFrame(1, "{\"jog\":\"PosX\",\"id\":\"\xFF\xC3\"}"),
       {kClosed},
       true},
      {"an oversized WebSocket frame", WebSocketFrame(1, "", true, true, int64_t(1) << 40), {kClosed}, true},
      {"a WebSocket message fragmented without end", endless, {kClosed}, true},
      {"an unmasked WebSocket frame", WebSocketFrame(1, "{\"stop\":true}", true, false), {kClosed}, true},
      {"a flood of small WebSocket messages, never read", flood, {kClosed}, true, 4096},
  };
}

// Sends the case's bytes to the HTTP port and reads what comes back; "" when it was as expected,
// else what went wrong.
inline std::string RunHostileCase(int httpPort, const THostileCase& c) {
  TRawClient client(httpPort, c.ReceiveBuffer);
  if (!client.Connected()) return "no connection";
  if (c.WebSocket) {
    client.Send(WebSocketUpgrade(kSocketPath));
    client.ReadUntil([](const std::string& r) { return r.find("\r\n\r\n") != std::string::npos; }, 5000);
    if (client.Received().rfind("HTTP/1.1 101", 0) != 0) return "no WebSocket: " + client.Received();
  }
  client.Send(c.Bytes);  // may stop early: the server need not read what it refuses
  const bool closedWillDo = std::count(c.Accepted.begin(), c.Accepted.end(), kClosed) > 0;
  auto answered = [&](const std::string& r) {
    return std::any_of(c.Accepted.begin(), c.Accepted.end(),
                       [&](const std::string& a) { return a != kClosed && r.find(a) != std::string::npos; });
  };
  client.ReadUntil(answered, 10000);
  if (answered(client.Received()) || (closedWillDo && client.Closed())) return "";
  return "answer: " + client.Received().substr(0, 300) + (client.Closed() ? " (closed)" : " (open)");
}

}  // namespace vantrel::test
