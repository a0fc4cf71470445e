#pragma once
// TFindWindowThread: the search worker of the job progress capture. It runs the search for the
// progress window on a thread of its own (at reduced priority, through a hook the platform supplies),
// then hands the copy of the window found to the user-interface thread and waits until it is done,
// and finally hands its end to the user-interface thread. Errors end the worker silently.
//
// The hand-overs are posted to the dispatcher and the worker waits on a signal of its own, so the
// owner can abandon a worker at any time from the user-interface thread (Abandon, then Join) without
// a deadlock: work that arrives after that is dropped.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/platform/UiDispatcher.h"
#include "core/platform/WindowSystem.h"

namespace vantrel {

class TFindWindowThread {
 public:
  using TCaptureWork = std::function<void(TWindowHandle)>;  // runs on the user-interface thread
  using TEndWork = std::function<void()>;                   // runs on the user-interface thread

  // onFound receives the search's result on the worker (0 when nothing matched); capture then runs
  // on the user-interface thread for a window found; onTerminate runs there when the worker ends.
  TFindWindowThread(IWindowSystem& windows, IUiDispatcher& ui, std::function<void(TWindowHandle)> onFound,
                    TCaptureWork capture, TEndWork onTerminate, std::function<void()> lowerPriority);
  ~TFindWindowThread();  // joins
  TFindWindowThread(const TFindWindowThread&) = delete;
  TFindWindowThread& operator=(const TFindWindowThread&) = delete;

  void Start();
  // User-interface thread: drops the pending hand-overs and releases a waiting worker.
  void Abandon();
  void Join();

 private:
  struct TShared {
    std::mutex Lock;
    std::condition_variable Changed;
    bool CaptureDone = false;
    bool Abandoned = false;
  };
  void Execute();

  IWindowSystem& FWindows;
  IUiDispatcher& FUi;
  std::function<void(TWindowHandle)> FOnFound;
  TCaptureWork FCapture;
  TEndWork FOnTerminate;
  std::function<void()> FLowerPriority;
  std::shared_ptr<TShared> FShared = std::make_shared<TShared>();
  std::thread FThread;
};

}  // namespace vantrel
