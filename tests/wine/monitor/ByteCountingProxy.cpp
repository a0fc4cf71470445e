#include "ByteCountingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vantrel::wine {

namespace {
sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}
}  // namespace

TByteCountingProxy::TByteCountingProxy(int targetPort) : FTargetPort(targetPort) {
  FListen = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = Loopback(0);
  if (bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(FListen, 16) != 0)
    throw std::runtime_error("proxy: cannot listen");
  socklen_t len = sizeof a;
  getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
  FPort = ntohs(a.sin_port);
  FAcceptor = std::thread([this] { Accept(); });
}

TByteCountingProxy::~TByteCountingProxy() {
  FStop = true;
  shutdown(FListen, SHUT_RDWR);
  close(FListen);
  FAcceptor.join();
  for (auto& t : FThreads) t.join();
}

std::vector<TByteCountingProxy::TConnection> TByteCountingProxy::Connections() const {
  std::lock_guard<std::mutex> g(FLock);
  return FConnections;
}

void TByteCountingProxy::Accept() {
  while (!FStop) {
    pollfd p{FListen, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    int client = accept(FListen, nullptr, nullptr);
    if (client < 0) continue;
    size_t index;
    {
      std::lock_guard<std::mutex> g(FLock);
      index = FConnections.size();
      FConnections.push_back({std::chrono::steady_clock::now()});
    }
    FThreads.emplace_back([this, client, index] { Relay(client, index); });
  }
}

void TByteCountingProxy::Relay(int client, size_t index) {
  int target = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(FTargetPort);
  const bool reached = connect(target, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  {
    std::lock_guard<std::mutex> g(FLock);
    FConnections[index].Reached = reached;
  }
  char buf[65536];
  bool clientOpen = true, targetOpen = reached;
  while (!FStop && clientOpen && targetOpen) {
    if (!FForwarding) {
      poll(nullptr, 0, 50);
      continue;
    }
    pollfd p[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
    if (poll(p, 2, 100) <= 0) continue;
    if (p[0].revents) {
      ssize_t n = read(client, buf, sizeof buf);
      if (n <= 0 || write(target, buf, size_t(n)) != n) clientOpen = false;
    }
    if (p[1].revents) {
      ssize_t n = read(target, buf, sizeof buf);
      if (n <= 0 || write(client, buf, size_t(n)) != n) {
        targetOpen = false;
      } else {
        std::lock_guard<std::mutex> g(FLock);
        FConnections[index].BytesDown += n;
      }
    }
  }
  close(target);
  close(client);
  std::lock_guard<std::mutex> g(FLock);
  FConnections[index].Ended = true;
}

}  // namespace vantrel::wine
