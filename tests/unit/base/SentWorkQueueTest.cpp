// TSentWorkQueue: work handed to a receiving thread through a message that carries nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/base/SentWorkQueue.h"

using namespace vantrel;

namespace {

// A thread that handles "sent messages" one at a time, like a window's thread: Deliver hands it a
// handler and returns once the handler has returned.
class TReceiver {
 public:
  TReceiver() : FThread([this] { Loop(); }) {}
  ~TReceiver() {
    {
      std::lock_guard<std::mutex> g(FLock);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  void Deliver(std::function<void()> handler) {
    std::unique_lock<std::mutex> l(FLock);
    FHandler = std::move(handler);
    FHandled = false;
    FWake.notify_all();
    FWake.wait(l, [&] { return FHandled; });
  }
  std::thread::id Id() const { return FThread.get_id(); }

 private:
  void Loop() {
    std::unique_lock<std::mutex> l(FLock);
    for (;;) {
      FWake.wait(l, [&] { return FStop || FHandler; });
      if (FStop) return;
      auto h = std::move(FHandler);
      FHandler = nullptr;
      l.unlock();
      h();
      l.lock();
      FHandled = true;
      FWake.notify_all();
    }
  }
  std::mutex FLock;
  std::condition_variable FWake;
  std::function<void()> FHandler;
  bool FHandled = false, FStop = false;
  std::thread FThread;
};

}  // namespace

TEST(SentWorkQueue, WorkRunsOnTheReceiverAndTheSenderWaitsForIt) {
  TSentWorkQueue q;
  TReceiver ui;
  std::thread::id ranOn;
  bool ok = q.Send([&] { ranOn = std::this_thread::get_id(); }, [&] { ui.Deliver([&] { q.Run(); }); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(ranOn, ui.Id());
}

TEST(SentWorkQueue, AMessageFromOutsideRunsOnlyWhatIsQueued) {
  TSentWorkQueue q;
  int runs = 0;
  q.Run();  // a stray message: nothing queued, nothing runs
  EXPECT_TRUE(q.Send([&] { ++runs; }, [&] { q.Run(); }));
  q.Run();  // another stray one after the work ran: it does not run again
  EXPECT_EQ(runs, 1);
}

TEST(SentWorkQueue, WorkNobodyReceivedIsTakenBackUnrun) {
  TSentWorkQueue q;
  bool ran = false;
  EXPECT_FALSE(q.Send([&] { ran = true; }, [] {}));  // the window is gone: the send found no receiver
  q.Run();
  EXPECT_FALSE(ran) << "the withdrawn work stayed queued";
}

TEST(SentWorkQueue, AnErrorOfTheWorkReachesTheSender) {
  TSentWorkQueue q;
  TReceiver ui;
  EXPECT_THROW(q.Send([] { throw std::runtime_error("box failed"); }, [&] { ui.Deliver([&] { q.Run(); }); }),
               std::runtime_error);
  bool ran = false;
  EXPECT_TRUE(q.Send([&] { ran = true; }, [&] { ui.Deliver([&] { q.Run(); }); }));
  EXPECT_TRUE(ran);
}

// The receiver can take a work up before this sender's message is handled (an earlier message's
// Run, still inside another work's box loop when this one is handled, finds the queue empty): the
// sender still waits for its work's end.
TEST(SentWorkQueue, SenderWaitsForAWorkAnotherRunStarted) {
  TSentWorkQueue q;
  std::promise<void> started, delivered, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> finished{false};
  std::thread outer;
  auto sender = std::async(std::launch::async, [&] {
    q.Send(
        [&] {
          started.set_value();
          released.wait();
          finished = true;
        },
        [&] {
          outer = std::thread([&] { q.Run(); });  // the earlier Run takes the work up
          started.get_future().wait();
          q.Run();  // this message's own handling: the queue is empty by now
          delivered.set_value();
        });
    return finished.load();
  });
  // The work is released only once the message has been handled.
  delivered.get_future().wait();
  release.set_value();
  EXPECT_TRUE(sender.get()) << "Send returned before its work had finished";
  outer.join();
}
