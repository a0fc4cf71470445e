#include "core/keys/JogHoldWatchdog.h"

#include <chrono>

#include "core/keys/KeyCommands.h"

namespace vantrel {

TJogHoldWatchdog::TJogHoldWatchdog(TKeyCommands& keys) : FKeys(keys) {
  FKeys.SetOnJogPress([this] { JogPressed(); });
  FThread = std::thread([this] { Run(); });
}

TJogHoldWatchdog::~TJogHoldWatchdog() {
  FKeys.SetOnJogPress({});  // no press reaches this object any more
  {
    std::lock_guard<std::mutex> g(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  FThread.join();
}

void TJogHoldWatchdog::JogPressed() {
  {
    std::lock_guard<std::mutex> g(FLock);
    FPressed = true;
  }
  FWake.notify_all();
}

void TJogHoldWatchdog::Run() {
  std::unique_lock<std::mutex> g(FLock);
  while (!FStopping) {
    // A press records its key before it sets FPressed under FLock, so a press is never missed
    // between this look at the record and the wait.
    if (!FPressed && !FKeys.AnyKeyHeld()) {
      FWake.wait(g, [this] { return FStopping || FPressed; });
      continue;
    }
    FPressed = false;
    if (FWake.wait_for(g, std::chrono::milliseconds(PeriodMs), [this] { return FStopping; })) break;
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
