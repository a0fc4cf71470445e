#pragma once
// A TCP relay on 127.0.0.1 for tests: every connection it accepts is carried to a target port, and
// for each one it records when it opened and how many bytes came back from the target. When the
// target cannot be reached the connection is closed at once. It can stop forwarding for a while.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel::wine {

class TByteCountingProxy {
 public:
  explicit TByteCountingProxy(int targetPort);
  ~TByteCountingProxy();
  TByteCountingProxy(const TByteCountingProxy&) = delete;
  TByteCountingProxy& operator=(const TByteCountingProxy&) = delete;

  int Port() const { return FPort; }
  // false: the relay stops carrying bytes either way (a server that accepts and never answers);
  // connections are still accepted and kept. true again: what waited is carried on.
  void SetForwarding(bool on) { FForwarding = on; }

  struct TConnection {
    std::chrono::steady_clock::time_point Opened;
    bool Reached = false;     // the target accepted the relayed connection
    long long BytesDown = 0;  // bytes from the target to the client
    bool Ended = false;
  };
  std::vector<TConnection> Connections() const;

 private:
  void Accept();
  void Relay(int client, size_t index);

  int FTargetPort;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FForwarding{true};
  mutable std::mutex FLock;
  std::vector<TConnection> FConnections;
  std::vector<std::thread> FThreads;
  std::thread FAcceptor;
};

}  // namespace vantrel::wine
