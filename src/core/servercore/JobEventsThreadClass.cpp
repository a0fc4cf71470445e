#include "core/servercore/JobEventsThreadClass.h"

#include <algorithm>
#include <chrono>

namespace vantrel {

TJobEventsThread::TJobEventsThread(IClock& clock) : FClock(clock) {}

TJobEventsThread::~TJobEventsThread() {
  {
    std::lock_guard<std::mutex> g(FLock);
    FStopping = true;
    FQueue.clear();
  }
  FChanged.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TJobEventsThread::Add(TWork work) {
  {
    std::lock_guard<std::mutex> g(FLock);
    if (FStopping) return;
    if (FQueue.size() >= MaxQueued) FQueue.pop_front();
    FQueue.push_back(std::move(work));
    if (!FThread.joinable()) FThread = std::thread([this] { Execute(); });
  }
  FChanged.notify_all();
}

bool TJobEventsThread::Pause(int64_t ms) {
  // In short steps, so that the end of the program never waits for a whole pause.
  while (ms > 0 && !FStopping) {
    const int64_t step = std::min<int64_t>(ms, 100);
    FClock.Sleep(step);
    ms -= step;
  }
  return !FStopping;
}

bool TJobEventsThread::WaitIdle(int64_t boundMs) {
  std::unique_lock<std::mutex> g(FLock);
  return FChanged.wait_for(g, std::chrono::milliseconds(boundMs), [this] { return FQueue.empty() && !FBusy; });
}

void TJobEventsThread::Execute() {
  std::unique_lock<std::mutex> g(FLock);
  for (;;) {
    FChanged.wait(g, [this] { return FStopping || !FQueue.empty(); });
    if (FStopping) return;
    TWork work = std::move(FQueue.front());
    FQueue.pop_front();
    FBusy = true;
    g.unlock();
    try {
      work();
    } catch (...) {
      // A failed item is its own business; the next one runs.
    }
    g.lock();
    FBusy = false;
    FChanged.notify_all();
  }
}

}  // namespace vantrel
