#include "core/base/SentWorkQueue.h"

#include <algorithm>

namespace vantrel {

bool TSentWorkQueue::Send(std::function<void()> work, const std::function<void()>& deliver) {
  auto item = std::make_shared<TItem>();
  item->Work = std::move(work);
  {
    std::lock_guard<std::mutex> g(FLock);
    FQueue.push_back(item);
  }
  auto withdraw = [&] {
    auto it = std::find(FQueue.begin(), FQueue.end(), item);
    if (it == FQueue.end()) return false;
    FQueue.erase(it);
    return true;
  };
  try {
    deliver();
  } catch (...) {
    std::unique_lock<std::mutex> l(FLock);
    if (withdraw()) throw;
    FDone.wait(l, [&] { return item->Done; });
    throw;
  }
  std::unique_lock<std::mutex> l(FLock);
  if (withdraw()) return false;
  // Started: by the receiver of this message, or by an earlier Run that is still inside another
  // work (a box's message loop) when this message was handled.
  FDone.wait(l, [&] { return item->Done; });
  if (item->Error) std::rethrow_exception(item->Error);
  return true;
}

void TSentWorkQueue::Run() {
  for (;;) {
    std::shared_ptr<TItem> item;
    {
      std::lock_guard<std::mutex> g(FLock);
      if (FQueue.empty()) return;
      item = std::move(FQueue.front());
      FQueue.pop_front();
    }
    try {
      item->Work();
    } catch (...) {
      item->Error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> g(FLock);
      item->Done = true;
    }
    FDone.notify_all();
  }
}

}  // namespace vantrel
