// The jog lease on the virtual clock: what is pressed and released, and when.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pendant/JogLease.h"
#include "sim/SimClock.h"

namespace vantrel {
namespace {

struct TRecorder : IJogKeys {
  explicit TRecorder(IClock& c) : Clock(c) {}
  void Press(TJogAxis axis, const std::string& id, uint64_t hold) override {
    Events.push_back(std::to_string(Clock.NowMs()) + " press " + JogAxisName(axis) + " " + id);
    LastHold = hold;
  }
  void Release() override { Events.push_back(std::to_string(Clock.NowMs()) + " release"); }
  IClock& Clock;
  std::vector<std::string> Events;
  uint64_t LastHold = 0;
};

// Steps: "jog <axis> <id>", "stop", "wait <ms>" (the clock moves on, the lease is looked at every
// 50 ms as the socket does), "refused" (the last press comes back refused).
struct TCase {
  const char* Name;
  std::vector<std::string> Steps;
  std::vector<std::string> Expected;
};

class JogLeaseTest : public ::testing::TestWithParam<TCase> {};

TEST_P(JogLeaseTest, PressesAndReleases) {
  TVirtualClock clock(1000);
  TRecorder keys(clock);
  TJogLease lease(clock, keys);
  for (const auto& step : GetParam().Steps) {
    if (step.rfind("jog ", 0) == 0) {
      auto sp = step.find(' ', 4);
      lease.Jog(*JogAxisFromName(step.substr(4, sp - 4)), step.substr(sp + 1));
    } else if (step == "stop") {
      lease.Stop();
    } else if (step == "refused") {
      lease.Refused(keys.LastHold);
    } else if (step.rfind("wait ", 0) == 0) {
      for (int left = std::stoi(step.substr(5)); left > 0; left -= 50) {
        clock.Advance(50);
        lease.Tick();
      }
    }
  }
  EXPECT_EQ(keys.Events, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JogLeaseTest,
    ::testing::Values(
        TCase{"ButtonUpReleases",
              {"jog PosX A", "wait 100", "jog PosX A", "wait 100", "stop"},
              {"1000 press PosX A", "1200 release"}},
        TCase{"HeartbeatsKeepTheKeyDown",
              {"jog PosY A", "wait 100", "jog PosY A", "wait 100", "jog PosY A", "wait 100", "jog PosY A", "wait 100",
               "jog PosY A", "wait 100", "jog PosY A", "wait 100", "jog PosY A", "wait 100", "stop"},
              {"1000 press PosY A", "1700 release"}},
        TCase{"SilenceReleasesAfter500ms",
              {"jog PosY A", "wait 100", "jog PosY A", "wait 1000"},
              {"1000 press PosY A", "1600 release"}},
        TCase{"ReleaseOnlyOnce", {"jog NegZ A", "wait 600", "stop", "stop"}, {"1000 press NegZ A", "1500 release"}},
        TCase{"AnotherAxisReleasesFirst",
              {"jog PosX A", "wait 100", "jog NegY A", "stop"},
              {"1000 press PosX A", "1100 release", "1100 press NegY A", "1100 release"}},
        TCase{"AnotherDeviceIsAnotherHold",
              {"jog PosX A", "jog PosX B", "stop"},
              {"1000 press PosX A", "1000 release", "1000 press PosX B", "1000 release"}},
        TCase{"RefusedHoldIsNotRetriedWhileHeld",
              {"jog PosX A", "refused", "wait 100", "jog PosX A", "wait 100", "jog PosX A", "stop", "jog PosX A"},
              {"1000 press PosX A", "1200 press PosX A"}},
        TCase{"RefusedHoldEndsWhenTheMessagesStop",
              {"jog PosX A", "refused", "wait 600", "jog PosX A"},
              {"1000 press PosX A", "1600 press PosX A"}},
        TCase{"NewHoldAfterButtonUp",
              {"jog PosX A", "stop", "jog PosY A", "wait 100"},
              {"1000 press PosX A", "1000 release", "1000 press PosY A"}},
        TCase{"StopWithoutHoldDoesNothing", {"stop", "wait 1000"}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(JogLeaseRefusal, AnOldHoldsRefusalDoesNotEndTheNewHold) {
  TVirtualClock clock;
  TRecorder keys(clock);
  TJogLease lease(clock, keys);
  lease.Jog(TJogAxis::PosX, "A");
  uint64_t first = keys.LastHold;
  lease.Stop();
  lease.Jog(TJogAxis::PosX, "A");
  lease.Refused(first);  // the first press's answer arrives late
  EXPECT_TRUE(lease.Holding());
  EXPECT_TRUE(lease.Stop());
}

TEST(JogLeaseNames, RoundTrip) {
  for (const TJogAxisInfo& a : JogAxes) {
    EXPECT_EQ(JogAxisFromName(a.Name), a.Axis);
    EXPECT_STREQ(JogAxisName(a.Axis), a.Name);
  }
  EXPECT_EQ(JogAxisFromName("PosX"), TJogAxis::PosX);  // the page's names
  EXPECT_EQ(JogAxisFromName("NegZ"), TJogAxis::NegZ);
  EXPECT_FALSE(JogAxisFromName("posx"));
  EXPECT_FALSE(JogAxisFromName(""));
}

}  // namespace
}  // namespace vantrel
