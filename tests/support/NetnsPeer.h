#pragma once
// A client side in a network namespace of its own, joined to the test's namespace by a veth pair
// (a /30 of 198.18.0.0/15, the range set aside for network benchmarks, chosen by process id so that
// tests running side by side do not meet: .1 here, .2 there), so a test can cut a live client's link the way a phone
// leaving Wi-Fi does: Cut() brings this side of the pair down and nothing more reaches either end.
// Sockets belong to the namespace of the thread that creates them: code that must open its
// connection there runs through Run(), on the namespace's own thread. Needs root (CI runs as root);
// Available() says why not otherwise. The pair and the namespace go away with the object.
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace vantrel::test {

class TNetnsPeer {
 public:
  // Empty when a namespace can be made here; otherwise the reason.
  static std::string Unavailable() {
    if (geteuid() != 0) return "needs root to create a network namespace and a veth pair";
    if (std::system("ip -V >/dev/null 2>&1") != 0) return "needs the ip tool (iproute2)";
    return "";
  }

  TNetnsPeer() {
    static std::atomic<int> next{0};
    int key = (int(getpid()) * 4 + next++ % 4) % 32768;
    int base = key * 4;
    FNet = "198." + std::to_string(18 + (base >> 16)) + "." + std::to_string((base >> 8) & 255) + "." +
           std::to_string(base & 255);
    std::string tag = std::to_string(key);
    FHere = "vjh" + tag;
    FThere = "vjc" + tag;
    std::promise<long> ready;
    FThread = std::thread([this, &ready] {
      if (unshare(CLONE_NEWNET) != 0) {
        ready.set_value(-1);
        return;
      }
      ready.set_value(long(syscall(SYS_gettid)));
      Serve();
    });
    long tid = ready.get_future().get();
    if (tid < 0) {
      FThread.join();
      throw std::runtime_error("cannot create a network namespace");
    }
    try {
      Join(tid);
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~TNetnsPeer() { Stop(); }
  TNetnsPeer(const TNetnsPeer&) = delete;
  TNetnsPeer& operator=(const TNetnsPeer&) = delete;

  // The address of this side, which the client in the namespace connects to.
  std::string HostAddress() const { return Address(1); }

  // Runs f on the namespace's thread and waits for it (its exception is rethrown here).
  void Run(std::function<void()> f) {
    std::packaged_task<void()> task(std::move(f));
    auto done = task.get_future();
    {
      std::lock_guard<std::mutex> g(FLock);
      FWork = &task;
    }
    FWake.notify_all();
    done.get();
  }

  // The link goes down: the client's packets and the server's no longer pass, and neither end is told.
  void Cut() { Ip("link set " + FHere + " down"); }

 private:
  // The subnet's address with the last octet raised by n.
  std::string Address(int n) const {
    size_t dot = FNet.rfind('.');
    return FNet.substr(0, dot + 1) + std::to_string(std::stoi(FNet.substr(dot + 1)) + n);
  }
  void Join(long tid) {
    Ip("link add " + FHere + " type veth peer name " + FThere);
    Ip("link set " + FThere + " netns " + std::to_string(tid));
    Ip("addr add " + Address(1) + "/30 dev " + FHere);
    Ip("link set " + FHere + " up");
    Run([this] {
      Ip("link set lo up");
      Ip("addr add " + Address(2) + "/30 dev " + FThere);
      Ip("link set " + FThere + " up");
    });
  }
  void Stop() {
    (void)!std::system(("ip link del " + FHere + " >/dev/null 2>&1").c_str());
    {
      std::lock_guard<std::mutex> g(FLock);
      FStopping = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  static void Ip(const std::string& args) {
    if (std::system(("ip " + args + " >/dev/null 2>&1").c_str()) != 0)
      throw std::runtime_error("ip " + args + " failed");
  }
  void Serve() {
    std::unique_lock<std::mutex> g(FLock);
    for (;;) {
      FWake.wait(g, [this] { return FStopping || FWork; });
      if (FStopping) return;
      auto* work = FWork;
      FWork = nullptr;
      g.unlock();
      (*work)();
      g.lock();
    }
  }

  std::string FNet, FHere, FThere;
  std::mutex FLock;
  std::condition_variable FWake;
  std::packaged_task<void()>* FWork = nullptr;
  bool FStopping = false;
  std::thread FThread;
};

}  // namespace vantrel::test
