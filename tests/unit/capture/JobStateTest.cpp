#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/capture/JobState.h"
#include "sim/SimClock.h"

using namespace vantrel;

namespace {

// A script of looks one second apart: 'a'..'z' the window found with that picture, '-' not found.
// Returns the events as "<second>:<event>", ended with its duration and still time in seconds.
std::vector<std::string> EventsOf(const std::string& looks, int stillSeconds = 3) {
  TVirtualClock clock;
  TJobTracker tracker(clock, [stillSeconds] { return stillSeconds; });
  std::vector<std::string> events;
  for (size_t i = 0; i < looks.size(); ++i) {
    clock.Advance(1000);
    const char c = looks[i];
    auto e = c == '-' ? tracker.Look(false) : tracker.Look(true, std::string(1, c));
    if (!e) continue;
    std::string text = std::to_string(i + 1) + ":" + JobEventName(e->Kind);
    if (e->Kind == TJobEventKind::Ended)
      text += "/" + std::to_string(e->DurationMs / 1000) + "/" + std::to_string(e->StillMs / 1000);
    events.push_back(text);
  }
  return events;
}

using V = std::vector<std::string>;

TEST(JobStateTest, EventsFromLooks) {
  struct {
    const char* Name;
    std::string Looks;
    V Events;
  } cases[] = {
      {"no window at all", "-----", {}},
      {"a window that never changes is no job", "aaaaaaaa---", {}},
      {"a window that appears and closes is no job", "---aa---", {}},
      {"runs and ends after three missing looks", "abcd---", {"2:started", "7:ended/3/0"}},
      {"a gap shorter than three looks is the same job", "abc--de---", {"2:started", "10:ended/6/0"}},
      {"still after the still time, then moving, then ended",
       "abbbbbcd---",
       {"2:started", "5:still", "7:moving", "11:ended/7/5"}},
      {"ended while still counts the still time up to the end", "abbbbb---", {"2:started", "5:still", "9:ended/5/5"}},
      {"each event once: still is not repeated", "abbbbbbbbb", {"2:started", "5:still"}},
      {"a second job after the first", "ab---cd---", {"2:started", "5:ended/1/0", "7:started", "10:ended/1/0"}},
      {"a window that reappears starts from its own picture", "ab---a---", {"2:started", "5:ended/1/0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(EventsOf(c.Looks), c.Events) << c.Name;
}

TEST(JobStateTest, SnapshotTellsStateSinceStartAndLastJob) {
  TVirtualClock clock;
  TJobTracker tracker(clock, [] { return 120; });
  EXPECT_EQ(tracker.Snapshot().State, TJobState::None);
  tracker.Look(true, "a");
  clock.Advance(1000);
  tracker.Look(true, "b");
  clock.Advance(42000);
  tracker.Look(true, "c");
  TJobSnapshot s = tracker.Snapshot();
  EXPECT_EQ(s.State, TJobState::Running);
  EXPECT_EQ(s.ForMs, 42000);
  EXPECT_EQ(s.ElapsedMs, 42000);
  ASSERT_TRUE(s.Start.has_value());
  EXPECT_FALSE(s.Last.has_value());
  clock.Advance(1000);
  for (int i = 0; i < 3; ++i) {
    tracker.Look(false);
    clock.Advance(1000);
  }
  s = tracker.Snapshot();
  EXPECT_EQ(s.State, TJobState::Ended);
  EXPECT_EQ(s.ForMs, 3000);
  EXPECT_FALSE(s.Start.has_value());
  ASSERT_TRUE(s.Last.has_value());
  EXPECT_EQ(s.Last->DurationMs, 43000);
}

TEST(JobStateTest, DurationsInPlainWords) {
  EXPECT_EQ(DurationText(42000), "42 s");
  EXPECT_EQ(DurationText(3 * 60000 + 5000), "3 min");
  EXPECT_EQ(DurationText(72 * 60000), "1 h 12 min");
  EXPECT_EQ(DurationText(2 * 3600000), "2 h");
  EXPECT_EQ(ClockText(42 * 60000 + 10000), "0:42:10");
}

}  // namespace
