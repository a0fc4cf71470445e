// The server core on the simulated platform. Its start time, from the clock role. Its orderly exit,
// over real sockets: while a custom
// command is typing or a jog key is held, and an approval question is open, the exit closes the
// question with No (changing nothing in the settings file), cuts the typing short after its current
// key, releases every key, and waits for every call and connection before the core goes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <map>
#include <thread>
#include <tuple>

#include "core/base/Exceptions.h"
#include "core/keys/VirtualKeys.h"
#include "core/serverbase/SettingsSchema.h"
#include "unit/ServerFixture.h"

using namespace vantrel;
using vantrel::test::TServerFixture;
using vantrel::test::WaitFor;

namespace {

const std::string Id = "5B2C0E4A-1D3F-4C6B-9A8E-7F1D2C3B4A5E";
const std::string Returning = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";  // approved before, registering again
const std::string Text = "ABCDEFGHIJKLMNOPQRST";                       // 20 characters

// Holds the typing at its fifth key until the test lets it go.
struct TKeyGate {
  std::mutex Lock;
  std::condition_variable Changed;
  int Downs = 0;
  bool Reached = false, Open = false;
  void OnKey(const TKeyEventRecord& r) {
    if (r.IsUp() || r.VirtualKey < 'A' || r.VirtualKey > 'Z') return;
    std::unique_lock<std::mutex> g(Lock);
    if (++Downs != 5) return;
    Reached = true;
    Changed.notify_all();
    Changed.wait(g, [&] { return Open; });
  }
  void WaitReached() {
    std::unique_lock<std::mutex> g(Lock);
    Changed.wait(g, [&] { return Reached; });
  }
  void Let() {
    std::lock_guard<std::mutex> g(Lock);
    Open = true;
    Changed.notify_all();
  }
};

bool Fails(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

}  // namespace

TEST(OrderlyExit, EndsPendingCallsReleasesEveryKeyAndWaitsBeforeTheCoreGoes) {
  // A jog key is never held while a command types (each refuses the other), so the exit meets one
  // or the other, each time with an approval question open.
  for (bool typingAtExit : {true, false}) {
    SCOPED_TRACE(typingAtExit ? "a custom command typing" : "a jog key held");
    TServerFixture f;
    f.Approve(Id);
    f.Approve(Returning);
    TKeyGate gate;
    f.Keyboard.SetOnKey([&](const TKeyEventRecord& r) { gate.OnKey(r); });
    f.Prompts.SetHoldQuestions(true);

    auto jogger = f.Client();
    std::future<bool> typing;
    if (typingAtExit) {
      typing = std::async(std::launch::async, [&] {
        auto c = f.Client();
        return Fails([&] { c->dtmdlServerMethods()->ExecuteCustomCommand(Id, Text); });
      });
    } else {
      jogger->dtmdlServerMethods()->MouseDownPosX(Id);
      ASSERT_EQ(f.Core->Keys().HeldKeys(), std::vector<uint16_t>{vk::Right});
    }
    auto registering = std::async(std::launch::async, [&] {
      auto c = f.Client();
      return Fails([&] { c->dtmdlServerMethods()->RegisterDevice(Returning); });
    });
    if (typingAtExit) gate.WaitReached();
    ASSERT_TRUE(WaitFor([&] { return f.Prompts.OpenQuestions() == 1; }));

    // Exit.
    f.Core->BeginShutdown();
    gate.Let();
    f.Hosting->Stop();
    f.Hosting.reset();
    EXPECT_TRUE(f.Core->WaitForCalls(10000));
    EXPECT_EQ(f.Core->ActiveCalls(), 0);
    if (typingAtExit) EXPECT_TRUE(typing.get()) << "the custom command ran to its end";
    EXPECT_TRUE(registering.get()) << "the device was approved during the exit";

    // The typing stopped after its current key; every key that went down came up again.
    std::map<int, int> balance;
    int typed = 0;
    for (const auto& e : f.Keyboard.Events()) {
      balance[e.VirtualKey] += e.IsUp() ? -1 : 1;
      if (!e.IsUp() && e.VirtualKey >= 'A' && e.VirtualKey <= 'Z') ++typed;
    }
    EXPECT_EQ(typed, typingAtExit ? 5 : 0);
    if (!typingAtExit) EXPECT_EQ(balance.count(vk::Right), 1u) << "the jog key was pressed";
    for (const auto& [key, open] : balance) EXPECT_EQ(open, 0) << "key " << key << " left down";
    EXPECT_TRUE(f.Keyboard.KeysDown().empty());
    EXPECT_TRUE(f.Core->Keys().HeldKeys().empty());

    // Nobody answered the question: the returning device keeps its approval.
    EXPECT_EQ(TIniFile(GetSettingsFileName(f.Facts)).ReadString(ServerIni::DevicesSection, Returning, ""), Returning);
    EXPECT_EQ(f.Prompts.Questions().size(), 1u);

    // Nothing new starts once the exit has begun.
    EXPECT_EQ(f.Core->Registration().ClientID(), Returning);
    EXPECT_THROW(f.Core->Registration().RegisterDevice(Id), Exception);
    EXPECT_THROW(f.Core->Keys().ZeroXY(Id, 1), Exception);
    EXPECT_EQ(f.Prompts.Questions().size(), 1u);
  }
}

// The simulated server (the tests' fixture) ends the same way when it goes with a custom command
// typing and another client connected: the typing is let go only once the exit has begun, and must
// stop after its current key before anything it uses goes.
TEST(OrderlyExit, TheSimulatedServerGoesOnlyAfterTheCallsItCutShort) {
  TKeyGate gate;
  std::vector<TKeyEventRecord> events;    // guarded by gate.Lock
  std::unique_ptr<TClientModule1> other;  // connected through the exit
  std::future<bool> typing;
  std::thread letGo;
  {
    TServerFixture f;
    f.Approve(Id);
    f.Keyboard.SetOnKey([&](const TKeyEventRecord& r) {
      {
        std::lock_guard<std::mutex> g(gate.Lock);
        events.push_back(r);
      }
      gate.OnKey(r);
    });
    other = f.Client();
    other->dtmdlServerMethods()->KeepAlive();
    typing = std::async(std::launch::async, [&f] {
      auto c = f.Client();
      return Fails([&] { c->dtmdlServerMethods()->ExecuteCustomCommand(Id, Text); });
    });
    gate.WaitReached();
    // The core outlives this thread's last look: the exit waits for the typing, which waits for it.
    letGo = std::thread([&gate, &keys = f.Core->Keys()] {
      WaitFor([&] { return keys.Stopping(); });  // the exit has begun
      gate.Let();
    });
  }
  if (letGo.joinable()) letGo.join();
  EXPECT_TRUE(typing.get()) << "the custom command ran to its end";
  std::lock_guard<std::mutex> g(gate.Lock);
  std::map<int, int> balance;
  int typed = 0;
  for (const auto& e : events) {
    balance[e.VirtualKey] += e.IsUp() ? -1 : 1;
    if (!e.IsUp() && e.VirtualKey >= 'A' && e.VirtualKey <= 'Z') ++typed;
  }
  EXPECT_EQ(typed, 5);
  for (const auto& [key, open] : balance) EXPECT_EQ(open, 0) << "key " << key << " left down";
}

// The wait is bounded: a call that never ends does not hold the exit for longer than the bound.
TEST(OrderlyExit, TheWaitForCallsIsBounded) {
  auto gate = std::make_shared<TCallGate>();
  auto token = gate->Token();
  int pumps = 0;
  EXPECT_FALSE(gate->WaitIdle(60, [&] { ++pumps; }));
  EXPECT_GT(pumps, 0) << "the waiting thread kept its messages moving";
  token.reset();
  EXPECT_TRUE(gate->WaitIdle(60, {}));
}

// The core keeps the moment the server started, from the clock role, so uptime counts from there
// and not from the clock's own zero or from the last call.
TEST(StartTime, UptimeCountsFromTheCoresStartOnTheClockRole) {
  TServerFixture f;
  const int64_t started = f.Core->StartedMs();
  const int64_t uptime = f.Core->UptimeMs();
  EXPECT_EQ(started + uptime, f.Clock.NowMs());
  const int64_t later = 3 * 3600 * 1000 + 42 * 60 * 1000 + 500;
  f.Clock.Advance(later);
  EXPECT_EQ(f.Core->UptimeMs(), uptime + later);
  EXPECT_EQ(f.Core->StartedMs(), started) << "the start stays where it was";
  // The local time the clock showed at that moment.
  TLocalTime expected = TVirtualClock(started).LocalTime(), at = f.Core->StartedAt();
  EXPECT_EQ(std::tie(at.Year, at.Month, at.Day, at.Hour, at.Minute, at.Second, at.Millisecond),
            std::tie(expected.Year, expected.Month, expected.Day, expected.Hour, expected.Minute, expected.Second,
                     expected.Millisecond));
}
