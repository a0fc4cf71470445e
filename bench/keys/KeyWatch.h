#pragma once
// What the jog benchmarks share: key events as a server reports them, time-stamped as they are seen.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"

namespace vantrel::bench {

using Clock = std::chrono::steady_clock;

// Key events as they are seen ("down 39" / "up 39", decimal virtual keys), with the time seen.
class TKeyWatch {
 public:
  virtual ~TKeyWatch() = default;
  bool WaitReady() {
    std::unique_lock<std::mutex> g(FLock);
    return FWake.wait_for(g, std::chrono::seconds(30), [this] { return FReady || FEnded; }) && FReady;
  }
  size_t Mark() {
    std::lock_guard<std::mutex> g(FLock);
    return FEvents.size();
  }
  // The time of the first event "down 39" / "up 39" after the mark; nullopt after 30 s.
  std::optional<Clock::time_point> Wait(const std::string& what, size_t mark) {
    std::unique_lock<std::mutex> g(FLock);
    std::optional<Clock::time_point> at;
    FWake.wait_for(g, std::chrono::seconds(30), [&] {
      for (size_t i = mark; i < FEvents.size(); ++i)
        if (FEvents[i].first == what) {
          at = FEvents[i].second;
          return true;
        }
      return FEnded;
    });
    return at;
  }

 protected:
  void Add(std::string what) {
    std::lock_guard<std::mutex> g(FLock);
    FEvents.push_back({std::move(what), Clock::now()});
    FWake.notify_all();
  }
  void SetReady() {
    std::lock_guard<std::mutex> g(FLock);
    FReady = true;
    FWake.notify_all();
  }
  void SetEnded() {
    std::lock_guard<std::mutex> g(FLock);
    FEnded = true;
    FWake.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FWake;
  std::vector<std::pair<std::string, Clock::time_point>> FEvents;
  bool FReady = false, FEnded = false;
};

// VantrelServerSim's output: "LISTENING ..." once, then "KEY down 39" per key event. The reader asks
// for a line at most 200 ms at a time, so that it ends with the watch while the server still runs.
class TSimKeys : public TKeyWatch {
 public:
  explicit TSimKeys(test::TChildProcess& server)
      : FThread([this, &server] {
          while (!FStop) {
            const auto asked = Clock::now();
            std::string line = server.ReadLine(200);
            if (line.empty()) {
              // An empty answer well before the time asked for: the server closed its output.
              if (Clock::now() - asked < std::chrono::milliseconds(150)) return SetEnded();
              continue;
            }
            if (line.rfind("LISTENING", 0) == 0) SetReady();
            if (line.rfind("KEY ", 0) == 0) Add(line.substr(4));
          }
        }) {}
  ~TSimKeys() override {
    FStop = true;
    FThread.join();
  }

 private:
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace vantrel::bench
