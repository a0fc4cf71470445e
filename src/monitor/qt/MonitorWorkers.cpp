#include "monitor/qt/MonitorWorkers.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace vantrel {

namespace {
std::mutex gCountLock;
std::condition_variable gCountChanged;
int gRunning = 0;
}  // namespace

TCompletionGate::TCompletionGate(QObject* receiver) : FLink(std::make_shared<TLink>()) { FLink->Receiver = receiver; }

TCompletionGate::~TCompletionGate() { Close(); }

void TCompletionGate::Close() {
  std::lock_guard<std::mutex> g(FLink->Lock);
  FLink->Receiver = nullptr;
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
      // Posting under the lock: the receiver cannot be released meanwhile. Once posted, Qt drops
      // the call if the receiver is released before it runs.
      std::lock_guard<std::mutex> g(link->Lock);
      if (link->Receiver)
        QMetaObject::invokeMethod(link->Receiver, std::move(completion), Qt::QueuedConnection);
    }
    completion = nullptr;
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
