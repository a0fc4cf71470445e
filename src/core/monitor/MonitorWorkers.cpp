#include "core/monitor/MonitorWorkers.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace vantrel {

namespace {
std::mutex gCountLock;
std::condition_variable gCountChanged;
int gRunning = 0;
}  // namespace

TCompletionGate::TCompletionGate(TWake wake) : FLink(std::make_shared<TLink>()) { FLink->Wake = std::move(wake); }

TCompletionGate::~TCompletionGate() { Close(); }

void TCompletionGate::Close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> g(FLink->Lock);
    FLink->Open = false;
    dropped.swap(FLink->Pending);
  }
  // Released outside the lock: a dropped completion releases its worker's data.
}

void TCompletionGate::RunPending() {
  // The link is held here, so a completion that closes the gate leaves it valid until the loop ends.
  std::shared_ptr<TLink> link = FLink;
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard<std::mutex> g(link->Lock);
      if (!link->Open || link->Pending.empty()) return;
      next = std::move(link->Pending.front());
      link->Pending.pop_front();
    }
    next();
  }
}

void TMonitorWorkers::Start(const TCompletionGate& gate, std::function<void()> body, std::function<void()> completion) {
  {
    std::lock_guard<std::mutex> g(gCountLock);
    ++gRunning;
  }
  std::shared_ptr<TCompletionGate::TLink> link = gate.Link();
  std::thread([link, body = std::move(body), completion = std::move(completion)]() mutable {
    try {
      body();
    } catch (...) {
      // Bodies report through their own fields; nothing may escape a worker thread.
    }
    {
      // Queued under the lock: the gate cannot close meanwhile, and once it closes the queue is
      // dropped with it.
      std::lock_guard<std::mutex> g(link->Lock);
      if (link->Open) {
        link->Pending.push_back(std::move(completion));
        if (link->Wake) link->Wake();
      }
    }
    completion = nullptr;
    link.reset();
    std::lock_guard<std::mutex> g(gCountLock);
    --gRunning;
    gCountChanged.notify_all();
  }).detach();
}

int TMonitorWorkers::Running() {
  std::lock_guard<std::mutex> g(gCountLock);
  return gRunning;
}

bool TMonitorWorkers::WaitAll(int timeoutMs) {
  std::unique_lock<std::mutex> g(gCountLock);
  return gCountChanged.wait_for(g, std::chrono::milliseconds(timeoutMs), [] { return gRunning == 0; });
}

}  // namespace vantrel
