#include "core/capture/FindWindowThreadClass.h"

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
    if (FShared->Abandoned) return false;
    FShared->Outstanding = true;
    FShared->Requested = true;
  }
  if (!FThread.joinable()) FThread = std::thread([this] { Execute(); });
  else FShared->Changed.notify_one();
  return true;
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
  for (;;) {
    FShared->Changed.wait(g, [&] { return FShared->Requested || FShared->Abandoned; });
    if (FShared->Abandoned) return;
    FShared->Requested = false;
    g.unlock();
    RunSearch();
    g.lock();
  }
}

void TFindWindowThread::RunSearch() {
  std::shared_ptr<TShared> shared = FShared;
  try {
    const TWindowHandle found = FindVantrelProgressForm(FWindows);
    if (FOnFound) FOnFound(found);
    if (found) {
      // The copy runs on the user-interface thread and ends the search there.
      FUi.Post([shared, capture = FCapture, found] {
        bool abandoned;
        {
          std::lock_guard<std::mutex> g(shared->Lock);
          abandoned = shared->Abandoned;
        }
        if (abandoned) return;
        try {
          capture(found);
        } catch (...) {
          // The capture is given up; the previous picture stays.
        }
        shared->Outstanding = false;
      });
      return;
    }
  } catch (...) {
    // Errors end the search without a message.
  }
  shared->Outstanding = false;
}

}  // namespace vantrel
