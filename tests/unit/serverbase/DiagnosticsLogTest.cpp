#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/serverbase/DiagnosticsLog.h"
#include "sim/SimClock.h"

using namespace vantrel;

TEST(DiagnosticsLog, LineFormat) {
  TLocalTime t{2026, 12, 14, 9, 5, 3, 0};
  EXPECT_EQ(TDiagnosticsLog::FormatLine(t, "[Z2]"), "14-12-26 09:05:03: [Z2]");
  EXPECT_EQ(TDiagnosticsLog::FormatLine(t, "", '.'), "14-12-26 09.05.03: ");
}

TEST(DiagnosticsLog, NewestOnTopAndBatchesKeepOrder) {
  TVirtualClock clock;
  int notified = 0;
  TDiagnosticsLog log(clock, [&] { ++notified; });
  log.AddCommandMessage("first");
  log.AddTetherMessage("second");  // same second: the later line is above the earlier one
  EXPECT_EQ(notified, 2);
  EXPECT_TRUE(log.Lines().empty());  // nothing visible until the UI thread moves them
  EXPECT_TRUE(log.MovePending());
  log.AddCommandMessage("third");
  log.MovePending();
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "14-12-26 09:05:03: third");
  EXPECT_EQ(lines[1], "14-12-26 09:05:03: second");
  EXPECT_EQ(lines[2], "14-12-26 09:05:03: first");
  EXPECT_FALSE(log.MovePending());  // a later move with nothing pending changes nothing
}

TEST(DiagnosticsLog, TrimsTo101WhenOver200) {
  const struct {
    int count;
    size_t kept;
  } cases[] = {{200, 200}, {201, 101}, {450, 101}};
  for (const auto& c : cases) {
    TVirtualClock clock;
    TDiagnosticsLog log(clock);
    for (int i = 0; i < c.count; ++i) log.AddCommandMessage(std::to_string(i));
    log.MovePending();
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), c.kept) << c.count;
    EXPECT_EQ(lines.front(), "14-12-26 09:05:03: " + std::to_string(c.count - 1));
    EXPECT_EQ(lines.back(), "14-12-26 09:05:03: " + std::to_string(c.count - int(c.kept)));
  }
  // 200 visible, then one more: cut to the 101 newest.
  TVirtualClock clock;
  TDiagnosticsLog log(clock);
  for (int i = 0; i < 200; ++i) log.AddCommandMessage(std::to_string(i));
  log.MovePending();
  log.AddCommandMessage("200");
  log.MovePending();
  EXPECT_EQ(log.Lines().size(), 101u);
  EXPECT_EQ(log.Lines().back(), "14-12-26 09:05:03: 100");
}

TEST(DiagnosticsLog, LinesFromManyThreadsAllArriveInPerThreadOrder) {
  TVirtualClock clock;
  TDiagnosticsLog log(clock);
  std::atomic<bool> stop{false};
  std::thread ui([&] {
    while (!stop) log.MovePending();
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) log.AddCommandMessage(std::to_string(t) + ":" + std::to_string(i));
    });
  for (auto& w : writers) w.join();
  stop = true;
  ui.join();
  log.MovePending();
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 100u);
  // Within each writer, a later line is above an earlier one.
  for (int t = 0; t < 4; ++t) {
    int last = 100;
    for (const auto& l : lines) {
      std::string m = l.substr(19);
      if (m[0] - '0' != t) continue;
      int i = std::stoi(m.substr(2));
      EXPECT_LT(i, last);
      last = i;
    }
  }
}
