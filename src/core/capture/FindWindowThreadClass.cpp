#include "core/capture/FindWindowThreadClass.h"

#include <chrono>

#include "core/capture/ProgressFormSearch.h"

namespace vantrel {

TFindWindowThread::TFindWindowThread(IWindowSystem& windows, IUiDispatcher& ui,
                                     std::function<void(TWindowHandle)> onFound, TCaptureWork capture,
                                     std::function<void()> lowerPriority)
    : FWindows(windows),
      FUi(ui),
      FOnFound(std::move(onFound)),
      FCapture(std::move(capture)),
      FLowerPriority(std::move(lowerPriority)) {}

TFindWindowThread::~TFindWindowThread() {
  Abandon();
  Join();
}

bool TFindWindowThread::Search() {
  if (FShared->Outstanding.load()) return false;
  {
    std::lock_guard<std::mutex> g(FShared->Lock);
    if (FShared->Abandoned || FShared->Outstanding.load()) return false;  // a paced look may have begun
    FShared->Outstanding = true;
    FShared->Requested = true;
  }
  Start();
  return true;
}

void TFindWindowThread::LookEvery(int64_t periodMs, std::function<bool()> mayLook) {
  {
    std::lock_guard<std::mutex> g(FShared->Lock);
    FShared->PeriodMs = periodMs;
    FShared->MayLook = std::move(mayLook);
  }
  Start();
}

void TFindWindowThread::Start() {
  if (!FThread.joinable()) FThread = std::thread([this] { Execute(); });
  else FShared->Changed.notify_one();
}

void TFindWindowThread::Abandon() {
  {
    std::lock_guard<std::mutex> g(FShared->Lock);
    FShared->Abandoned = true;
  }
  FShared->Changed.notify_all();
}

void TFindWindowThread::Join() {
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TFindWindowThread::Execute() {
  try {
    if (FLowerPriority) FLowerPriority();
  } catch (...) {
    // Searching at normal priority is still correct.
  }
  std::unique_lock<std::mutex> g(FShared->Lock);
  int64_t period = 0;
  std::chrono::steady_clock::time_point nextLook;
  const auto woken = [&] { return FShared->Requested || FShared->Abandoned || FShared->PeriodMs != period; };
  for (;;) {
    if (FShared->PeriodMs != period) {
      period = FShared->PeriodMs;
      nextLook = std::chrono::steady_clock::now() + std::chrono::milliseconds(period);
    }
    if (period <= 0) {
      FShared->Changed.wait(g, woken);
    } else if (!FShared->Changed.wait_until(g, nextLook, woken)) {
      nextLook = std::chrono::steady_clock::now() + std::chrono::milliseconds(period);
      PacedLook(g);
      continue;
    }
    if (FShared->Abandoned) return;
    if (!FShared->Requested) continue;  // the period changed
    FShared->Requested = false;
    g.unlock();
    RunSearch();
    g.lock();
  }
}

void TFindWindowThread::PacedLook(std::unique_lock<std::mutex>& g) {
  if (!FShared->MayLook) return;
  if (FShared->Outstanding.load()) {
    // Searches run on this thread, so what is outstanding now is a hand-over to the user-interface
    // thread.
    const auto lostAfter = std::chrono::milliseconds(FShared->PeriodMs * HandOverLostPeriods);
    if (std::chrono::steady_clock::now() - FShared->HandedOverAt < lostAfter) return;
    ++FShared->HandOver;
  }
  FShared->Outstanding = true;
  const std::function<bool()> mayLook = FShared->MayLook;
  g.unlock();
  bool allowed = false;
  try {
    allowed = mayLook();
  } catch (...) {
    // Errors end the look without a message.
  }
  if (allowed) RunSearch();
  else FShared->Outstanding = false;
  g.lock();
}

void TFindWindowThread::RunSearch() {
  std::shared_ptr<TShared> shared = FShared;
  try {
    const TWindowHandle found = FindVantrelProgressForm(FWindows);
    if (FOnFound) FOnFound(found);
    if (found) {
      uint64_t handOver;
      {
        std::lock_guard<std::mutex> g(shared->Lock);
        handOver = ++shared->HandOver;
        shared->HandedOverAt = std::chrono::steady_clock::now();
      }
      // The copy runs on the user-interface thread and ends the search there.
      FUi.Post([shared, capture = FCapture, found, handOver] {
        {
          std::lock_guard<std::mutex> g(shared->Lock);
          if (shared->Abandoned || shared->HandOver != handOver) return;  // given up
        }
        try {
          capture(found);
        } catch (...) {
          // The capture is given up; the previous picture stays.
        }
        std::lock_guard<std::mutex> g(shared->Lock);
        if (shared->HandOver == handOver) shared->Outstanding = false;
      });
      return;
    }
  } catch (...) {
    // Errors end the search without a message.
  }
  shared->Outstanding = false;
}

}  // namespace vantrel
