#include "core/capture/FindWindowThreadClass.h"

#include "core/capture/ProgressFormSearch.h"

namespace vantrel {

TFindWindowThread::TFindWindowThread(IWindowSystem& windows, IUiDispatcher& ui,
                                     std::function<void(TWindowHandle)> onFound, TCaptureWork capture,
                                     TEndWork onTerminate, std::function<void()> lowerPriority)
    : FWindows(windows),
      FUi(ui),
      FOnFound(std::move(onFound)),
      FCapture(std::move(capture)),
      FOnTerminate(std::move(onTerminate)),
      FLowerPriority(std::move(lowerPriority)) {}

TFindWindowThread::~TFindWindowThread() { Join(); }

void TFindWindowThread::Start() {
  FThread = std::thread([this] { Execute(); });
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
  std::shared_ptr<TShared> shared = FShared;
  try {
    if (FLowerPriority) FLowerPriority();
  } catch (...) {
    // Searching at normal priority is still correct.
  }
  try {
    const TWindowHandle found = FindVantrelProgressForm(FWindows);
    if (FOnFound) FOnFound(found);
    if (found) {
      // The copy runs on the user-interface thread; this worker waits for it.
      FUi.Post([shared, capture = FCapture, found] {
        bool abandoned;
        {
          std::lock_guard<std::mutex> g(shared->Lock);
          abandoned = shared->Abandoned;
        }
        if (!abandoned) {
          try {
            capture(found);
          } catch (...) {
            // The capture is given up; the previous picture stays.
          }
        }
        {
          std::lock_guard<std::mutex> g(shared->Lock);
          shared->CaptureDone = true;
        }
        shared->Changed.notify_all();
      });
      std::unique_lock<std::mutex> g(shared->Lock);
      shared->Changed.wait(g, [&] { return shared->CaptureDone || shared->Abandoned; });
    }
  } catch (...) {
    // Errors end the worker without a message.
  }
  try {
    FUi.Post([shared, onTerminate = FOnTerminate] {
      bool abandoned;
      {
        std::lock_guard<std::mutex> g(shared->Lock);
        abandoned = shared->Abandoned;
      }
      if (!abandoned && onTerminate) onTerminate();
    });
  } catch (...) {}
}

}  // namespace vantrel
