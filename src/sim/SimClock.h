#pragma once
// Virtual clock: Sleep advances the time at once, so tests never really wait. Thread-safe.
#include <atomic>
#include <mutex>
#include <vector>

#include "core/platform/Clock.h"

namespace vantrel {

class TVirtualClock : public IClock {
 public:
  explicit TVirtualClock(int64_t startMs = 0) : FNow(startMs) {}
  int64_t NowMs() override { return FNow.load(); }
  void Sleep(int64_t ms) override;
  TLocalTime LocalTime() override;

  void Advance(int64_t ms) { FNow += ms; }
  std::vector<int64_t> Sleeps() const;  // every Sleep asked for, in order

 private:
  std::atomic<int64_t> FNow;
  TLocalTime FBase{2026, 12, 14, 9, 5, 3, 0};
  mutable std::mutex FLock;
  std::vector<int64_t> FSleeps;
};

}  // namespace vantrel
