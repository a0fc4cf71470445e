#pragma once
// TJobEventsThread: the worker of the job events. Work that may wait (a webhook POST and its
// retries, the job history's file) runs here, in the order it was added, so that neither the
// capture nor a remote call ever waits for the network or the disk. Asleep without a timeout while
// there is no work. At most MaxQueued items wait; beyond that the oldest is dropped.
//
// Pause lets a work item wait between its attempts through the clock role; it returns false at once
// when the worker is being ended, and so does Stopping().
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "core/platform/Clock.h"

namespace vantrel {

class TJobEventsThread {
 public:
  static constexpr size_t MaxQueued = 64;
  using TWork = std::function<void()>;

  explicit TJobEventsThread(IClock& clock);
  ~TJobEventsThread();  // ends a pause at once, waits for the item that runs (its bound: the POST's)
  TJobEventsThread(const TJobEventsThread&) = delete;
  TJobEventsThread& operator=(const TJobEventsThread&) = delete;

  void Add(TWork work);
  bool Pause(int64_t ms);
  const std::atomic<bool>& Stopping() const { return FStopping; }
  // Waits until every item added so far has run (tests, exit); false when boundMs ran out.
  bool WaitIdle(int64_t boundMs);

 private:
  void Execute();

  IClock& FClock;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TWork> FQueue;
  bool FBusy = false;
  std::atomic<bool> FStopping{false};
  std::thread FThread;
};

}  // namespace vantrel
