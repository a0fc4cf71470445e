#pragma once
// A client that writes whatever bytes a test gives it to a server on this machine and reads what
// comes back, never trusting the server to answer or to read: sends stop when the server ends the
// connection or stops reading, reads end on a condition, the connection's end or a time limit.
// With it, HTTP requests and WebSocket frames as a hostile peer would write them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel::test {

class TRawClient {
 public:
  // receiveBuffer > 0 makes the socket's receive buffer that small, so that a server writing to a
  // client that does not read soon finds its own send buffer full.
  explicit TRawClient(int port, int receiveBuffer = 0) {
    FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    timeval stall{5, 0};  // a server that stops reading ends a send after 5 s
    setsockopt(FSocket, SOL_SOCKET, SO_SNDTIMEO, &stall, sizeof stall);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FConnected = connect(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~TRawClient() { close(FSocket); }
  TRawClient(const TRawClient&) = delete;
  TRawClient& operator=(const TRawClient&) = delete;

  bool Connected() const { return FConnected; }

  // Sends every byte; false when the server ended the connection or stopped reading first.
  bool Send(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = send(FSocket, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(size_t(n));
    }
    return true;
  }

  // Reads until done(what has arrived) holds, the server ends the connection, or timeoutMs pass.
  // Everything received so far is in Received(); Closed() tells whether the connection ended.
  void ReadUntil(const std::function<bool(const std::string&)>& done, int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!FClosed && !done(FReceived)) {
      int left =
          int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      if (left <= 0) return;
      pollfd p{FSocket, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char buf[16384];
      ssize_t n = recv(FSocket, buf, sizeof buf, 0);
      if (n <= 0) FClosed = true;  // end of stream, or reset
      else FReceived.append(buf, size_t(n));
    }
  }
  // Reads until the server ends the connection (or timeoutMs pass).
  void ReadToEnd(int timeoutMs) {
    ReadUntil([](const std::string&) { return false; }, timeoutMs);
  }
  const std::string& Received() const { return FReceived; }
  bool Closed() const { return FClosed; }

 private:
  int FSocket = -1;
  bool FConnected = false;
  bool FClosed = false;
  std::string FReceived;
};

// A WebSocket frame as a client writes it (masked unless told otherwise). declaredLength, when not
// negative, is written as the payload's length instead of its real one.
inline std::string WebSocketFrame(uint8_t opcode, std::string_view payload, bool fin = true, bool masked = true,
                                  int64_t declaredLength = -1) {
  const uint64_t len = declaredLength >= 0 ? uint64_t(declaredLength) : payload.size();
  std::string f;
  f.push_back(char((fin ? 0x80 : 0) | opcode));
  const char maskBit = masked ? char(0x80) : char(0);
  if (len < 126) {
    f.push_back(char(maskBit | char(len)));
  } else if (len < 65536) {
    f.push_back(char(maskBit | 126));
    f.push_back(char(len >> 8));
    f.push_back(char(len));
  } else {
    f.push_back(char(maskBit | 127));
    for (int s = 56; s >= 0; s -= 8) f.push_back(char(len >> s));
  }
  const uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
  if (masked) f.append(reinterpret_cast<const char*>(key), 4);
  for (size_t i = 0; i < payload.size(); ++i) f.push_back(char(payload[i] ^ (masked ? key[i % 4] : 0)));
  return f;
}

// The opening handshake of a WebSocket at path.
inline std::string WebSocketUpgrade(const std::string& path) {
  return "GET " + path +
         " HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

// The status line and headers of the answer to one request on a connection of its own ("" when
// none came within 5 s), and its status code (0 when none).
inline std::string AnswerHead(int port, const std::string& request) {
  TRawClient c(port);
  c.Send(request);
  c.ReadUntil([](const std::string& r) { return r.find("\r\n\r\n") != std::string::npos; }, 5000);
  return c.Received().substr(0, c.Received().find("\r\n\r\n"));
}
inline int AnswerStatus(const std::string& head) {
  return head.size() > 12 && head.compare(0, 5, "HTTP/") == 0 ? std::atoi(head.substr(9, 3).c_str()) : 0;
}

}  // namespace vantrel::test
