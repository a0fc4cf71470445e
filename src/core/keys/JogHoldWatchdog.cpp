#include "core/keys/JogHoldWatchdog.h"

#include <chrono>

#include "core/keys/KeyCommands.h"

namespace vantrel {

TJogHoldWatchdog::TJogHoldWatchdog(TKeyCommands& keys) : FKeys(keys), FThread([this] { Run(); }) {}

TJogHoldWatchdog::~TJogHoldWatchdog() {
  {
    std::lock_guard<std::mutex> g(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  FThread.join();
}

void TJogHoldWatchdog::Run() {
  std::unique_lock<std::mutex> g(FLock);
  while (!FWake.wait_for(g, std::chrono::milliseconds(PeriodMs), [this] { return FStopping; })) {
    g.unlock();
    try {
      FKeys.ReleaseIdleKeys();
    } catch (...) {
      // A failing log sink must not stop the watchdog; the release itself has been sent.
    }
    g.lock();
  }
}

}  // namespace vantrel
