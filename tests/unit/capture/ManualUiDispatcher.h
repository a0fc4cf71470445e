#pragma once
// A user-interface thread driven by the test itself: work posted from other threads waits in a queue
// until the test runs it, so a test decides exactly when the user-interface side of a hand-over runs.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "core/platform/UiDispatcher.h"

namespace vantrel {

class TManualUiDispatcher : public IUiDispatcher {
 public:
  void Post(std::function<void()> work) override {
    {
      std::lock_guard<std::mutex> g(FLock);
      FQueue.push_back(std::move(work));
    }
    FArrived.notify_all();
  }
  void Send(std::function<void()> work) override {
    if (std::this_thread::get_id() == FOwner) return work();
    auto done = std::make_shared<std::promise<void>>();
    auto result = done->get_future();
    Post([work = std::move(work), done] {
      work();
      done->set_value();
    });
    result.get();
  }
  // Waits until work is queued (a worker that never posts fails the test instead of hanging it),
  // then runs the oldest piece on the test's thread.
  bool RunNext() {
    std::function<void()> work;
    {
      std::unique_lock<std::mutex> g(FLock);
      if (!FArrived.wait_for(g, std::chrono::seconds(20), [this] { return !FQueue.empty(); })) {
        ADD_FAILURE() << "nothing was handed to the user-interface thread";
        return false;
      }
      work = std::move(FQueue.front());
      FQueue.pop_front();
    }
    work();
    return true;
  }
  void WaitForWork() {
    std::unique_lock<std::mutex> g(FLock);
    if (!FArrived.wait_for(g, std::chrono::seconds(20), [this] { return !FQueue.empty(); }))
      ADD_FAILURE() << "nothing was handed to the user-interface thread";
  }
  size_t Pending() {
    std::lock_guard<std::mutex> g(FLock);
    return FQueue.size();
  }

 private:
  std::thread::id FOwner = std::this_thread::get_id();
  std::mutex FLock;
  std::condition_variable FArrived;
  std::deque<std::function<void()>> FQueue;
};

}  // namespace vantrel
