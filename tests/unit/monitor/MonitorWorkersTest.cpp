// The workers' hand-over to the main thread: completions queue in the window's gate and run on the
// owner's thread; a closed gate delivers nothing, also what was already queued.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/monitor/MonitorWorkers.h"

using namespace vantrel;

namespace {

// A worker's data: counts its releases.
struct TData {
  explicit TData(std::atomic<int>& released) : Released(released) {}
  ~TData() { ++Released; }
  std::atomic<int>& Released;
};

}  // namespace

TEST(MonitorWorkers, CompletionsRunOnTheOwnersThreadInOrderAndNotAfterClose) {
  std::atomic<int> wakes{0}, released{0};
  std::vector<std::string> ran;
  auto gate = std::make_unique<TCompletionGate>([&] { ++wakes; });
  const auto owner = std::this_thread::get_id();
  for (const char* name : {"first", "second"}) {
    auto data = std::make_shared<TData>(released);
    std::promise<void> bodyDone;
    auto done = bodyDone.get_future();
    TMonitorWorkers::Start(
        *gate, [&bodyDone] { bodyDone.set_value(); },
        [&, name, data, owner] {
          EXPECT_EQ(std::this_thread::get_id(), owner);
          ran.push_back(name);
        });
    done.wait();
    ASSERT_TRUE(TMonitorWorkers::WaitAll(10000));
  }
  EXPECT_EQ(wakes, 2);
  EXPECT_TRUE(ran.empty()) << "nothing runs before the owner asks";
  gate->RunPending();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(released, 2) << "each worker's data is released after its completion ran";

  // Queued, then the window goes: dropped and released; a later one is not even queued.
  TMonitorWorkers::Start(
      *gate, [] {}, [&, data = std::make_shared<TData>(released)] { ran.push_back("late"); });
  ASSERT_TRUE(TMonitorWorkers::WaitAll(10000));
  gate->Close();
  EXPECT_EQ(released, 3);
  TMonitorWorkers::Start(
      *gate, [] {}, [&, data = std::make_shared<TData>(released)] { ran.push_back("later"); });
  ASSERT_TRUE(TMonitorWorkers::WaitAll(10000));
  gate->RunPending();
  gate.reset();
  EXPECT_EQ(ran.size(), 2u);
  EXPECT_EQ(wakes, 3);
  EXPECT_EQ(released, 4);
}
