#pragma once
// A client connection from a chosen loopback address (127.0.0.2 and so on: Linux answers on all of
// 127/8), so that one test can be many clients' addresses. It sends what it is given and collects
// what comes back without ever waiting for the server longer than asked.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace vantrel::test {

// A connection from one of the loopback addresses that sends what it is given and collects what
// comes back without ever waiting for the server.
class TSourceClient {
 public:
  TSourceClient(const char* source, int port) {
    FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, source, &a.sin_addr);
    bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FConnected = connect(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~TSourceClient() { close(FSocket); }
  TSourceClient(const TSourceClient&) = delete;
  TSourceClient& operator=(const TSourceClient&) = delete;
  bool Send(const std::string& bytes) {
    return FConnected && send(FSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // Reads what has arrived, waiting at most waitMs for the first byte.
  const std::string& Read(int waitMs) {
    pollfd p{FSocket, POLLIN, 0};
    for (int wait = waitMs; poll(&p, 1, wait) > 0; wait = 0) {
      char buf[65536];
      ssize_t n = recv(FSocket, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      FReceived.append(buf, size_t(n));
    }
    return FReceived;
  }

 private:
  int FSocket = -1;
  bool FConnected = false;
  std::string FReceived;
};

}  // namespace vantrel::test
