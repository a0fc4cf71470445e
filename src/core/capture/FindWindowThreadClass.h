#pragma once
// TFindWindowThread: the search worker of the job progress capture. One thread, started by the first
// search and kept until its owner goes, runs each search for the progress window asked of it (at
// reduced priority, through a hook the platform supplies) and hands the copy of the window found to
// the user-interface thread. Between searches it sleeps without a timeout, so a look costs one wake
// of this thread and no thread is created or ended per look. Errors end that search silently.
//
// A search is outstanding from Search() until the worker found nothing, the copy on the
// user-interface thread has finished, or a paced look gave that copy up (below); Search() starts no
// second one meanwhile.
//
// LookEvery lets the worker pace the searches itself: it wakes once a period, asks mayLook (on the
// worker) and searches when allowed and none is outstanding. Then nothing has to wake the
// user-interface thread for a look that finds nothing.
//
// A hand-over can be lost: a dialog box's message loop that ends while the wake-up message is queued
// drops it unseen, and a full message queue refuses it. So a paced look gives up a hand-over that
// has not run for HandOverLostPeriods periods and looks again; the given-up one, should it still
// arrive, copies nothing. Without this one lost message would freeze the picture for good.
//
// The hand-over is posted to the dispatcher and never waited for, so the owner can abandon the
// worker at any time from the user-interface thread (Abandon, then Join) without a deadlock: a copy
// that arrives after that is dropped.
#include <atomic>
#include <chrono>
#include <cstdint>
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

  // onFound receives each search's result on the worker (0 when nothing matched); capture then runs
  // on the user-interface thread for a window found.
  TFindWindowThread(IWindowSystem& windows, IUiDispatcher& ui, std::function<void(TWindowHandle)> onFound,
                    TCaptureWork capture, std::function<void()> lowerPriority);
  ~TFindWindowThread();  // abandons and joins
  TFindWindowThread(const TFindWindowThread&) = delete;
  TFindWindowThread& operator=(const TFindWindowThread&) = delete;

  // User-interface thread: starts a search unless one is outstanding; false when one is.
  bool Search();
  // User-interface thread: starts the worker if needed; from then on it looks every periodMs, the
  // first look one period from now. A mayLook that throws skips that look.
  void LookEvery(int64_t periodMs, std::function<bool()> mayLook);
  bool Outstanding() const { return FShared->Outstanding.load(); }
  static constexpr int HandOverLostPeriods = 3;
  // User-interface thread: drops a pending hand-over and ends the worker.
  void Abandon();
  void Join();

 private:
  struct TShared {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Requested = false;
    bool Abandoned = false;
    int64_t PeriodMs = 0;  // 0: searches only on request
    std::function<bool()> MayLook;
    std::atomic<bool> Outstanding{false};
    uint64_t HandOver = 0;  // the newest hand-over; an older one that arrives is given up
    std::chrono::steady_clock::time_point HandedOverAt;
  };
  void Start();
  void Execute();
  void PacedLook(std::unique_lock<std::mutex>& g);
  void RunSearch();

  IWindowSystem& FWindows;
  IUiDispatcher& FUi;
  std::function<void(TWindowHandle)> FOnFound;
  TCaptureWork FCapture;
  std::function<void()> FLowerPriority;
  std::shared_ptr<TShared> FShared = std::make_shared<TShared>();
  std::thread FThread;
};

}  // namespace vantrel
