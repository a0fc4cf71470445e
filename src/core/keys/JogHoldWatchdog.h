#pragma once
// The hold limit's timer: a thread of its own that runs TKeyCommands::ReleaseIdleKeys every
// PeriodMs while a jog key is held, so a jog key whose client has gone quiet is released within
// JogHoldSeconds plus one period, whatever the user-interface thread and the connections' workers
// are doing. While no key is held the thread sleeps without a timeout: each jog press wakes it.
// The decision itself reads the clock role (a virtual clock in tests: advancing it past the limit
// releases at the next tick); the period is real time.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vantrel {

class TKeyCommands;

class TJogHoldWatchdog {
 public:
  static constexpr int64_t PeriodMs = 100;

  explicit TJogHoldWatchdog(TKeyCommands& keys);
  ~TJogHoldWatchdog();  // stops and joins the thread
  TJogHoldWatchdog(const TJogHoldWatchdog&) = delete;
  TJogHoldWatchdog& operator=(const TJogHoldWatchdog&) = delete;

 private:
  void Run();
  void JogPressed();  // under the held-key record's lock: takes only FLock

  TKeyCommands& FKeys;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FStopping = false;
  bool FPressed = false;  // a press since the thread last looked
  std::thread FThread;
};

}  // namespace vantrel
