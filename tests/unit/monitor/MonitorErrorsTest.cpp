#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Exceptions.h"
#include "core/datasnap/DSErrors.h"
#include "core/monitor/MonitorErrors.h"
#include "unit/monitor/FakeMonitorServer.h"

using namespace vantrel;

TEST(MonitorErrors, TextTable) {
  const struct {
    const char* className;
    const char* message;
    bool show, reconnect;
    const char* text;
  } cases[] = {
      {"TDBXError", "Remote error: Device not authorised", true, true,
       "TDBXError Remote error: Device not authorised - trying to reconnect"},
      {"EIdConnClosedGracefully", "Connection Closed Gracefully.", true, true,
       "EIdConnClosedGracefully Connection Closed Gracefully. - trying to reconnect"},
      {"EIdSocketError", "Socket Error # 10061\r\nConnection refused.", true, true,
       "EIdSocketError Socket Error # 10061\r\nConnection refused. - trying to reconnect"},
      {"EIdReadTimeout", "Read timed out.", true, true, "EIdReadTimeout Read timed out. - trying to reconnect"},
      {"EMonitorNoAnswer", "No answer from 192.168.1.20 for 7 s", true, true,
       "No answer from 192.168.1.20 for 7 s - trying to reconnect"},
      {"EAccessViolation", "Access violation at address 00000000", true, false,
       "EAccessViolation General error accessing server"},
      {"EIniFileException", "Unable to write to C:\\M\\MonitorSettings.ini", true, false,
       "EIniFileException Unable to write to C:\\M\\MonitorSettings.ini"},
      {"Exception", "first line\r\nsecond line", true, false, "Exception first line, second line"},
      {"Exception", "a\nb\rc", true, false, "Exception ab, c"},
      {"EStringListError", "List index out of bounds (3)", false, false, ""},
  };
  for (const auto& c : cases) {
    TMonitorErrorReport r = DescribeMonitorError(MonitorErrorKindOf(c.className), c.className, c.message);
    EXPECT_EQ(r.Show, c.show) << c.className;
    EXPECT_EQ(r.Reconnect, c.reconnect) << c.className;
    EXPECT_EQ(r.Text, c.text) << c.className;
  }
}

TEST(MonitorErrors, ExceptionObjectsAreDescribedByTheirClassName) {
  EXPECT_EQ(DescribeMonitorError(EStringListError("x")).Show, false);
  EXPECT_EQ(DescribeMonitorError(EOSError("System error.\r\nCode: 5")).Text, "EOSError System error., Code: 5");
  EXPECT_EQ(DescribeMonitorError(std::runtime_error("plain")).Text, "Exception plain");
}

TEST(MonitorErrors, RecreateAlwaysLeavesAFreshSharedModule) {
  auto server = test::TFakeMonitorServer::Make("10.0.0.5", 330);
  TSharedClientModule shared(server->Factory());
  RePoint(*shared.Get(), "10.0.0.5", 330);
  EXPECT_EQ(shared.Get()->GetServerName(), "SHOPPC");
  shared.Recreate();
  ASSERT_NE(shared.Get(), nullptr);
  EXPECT_EQ(shared.Get()->Host(), "");
  EXPECT_EQ(shared.Get()->Port(), 9120);
  EXPECT_EQ(server->LiveModules(), 1);
  shared.Release();
  EXPECT_EQ(shared.Get(), nullptr);
  EXPECT_EQ(server->LiveModules(), 0);
}

TEST(MonitorErrors, GuardedHandlersHandTheirErrorsOnAndRunOnlyOnce) {
  std::vector<std::string> seen;
  const auto onError = [&](const std::exception& e) { seen.push_back(DescribeMonitorError(e).Text); };
  int runs = 0;
  RunGuarded([&] { ++runs; }, onError);
  RunGuarded(
      [&] {
        ++runs;
        throw EIdSocketError("Socket Error # 10061");
      },
      onError);
  RunGuarded(
      [&] {
        ++runs;
        throw 42;
      },
      onError);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"EIdSocketError Socket Error # 10061 - trying to reconnect",
                                            "Exception Unknown error"}));
}

TEST(MonitorErrors, NoAnswerTextRoundsToWholeSeconds) {
  EXPECT_EQ(NoAnswerText("shop-pc", 7000), "No answer from shop-pc for 7 s");
  EXPECT_EQ(NoAnswerText("10.0.0.5", 304600), "No answer from 10.0.0.5 for 305 s");
}

// A toolkit that needs 6 pixels per character at 10 pixels (less in smaller type) and a line of
// 1.2 times the type's size, for a panel of 200 x 27 pixels: two lines of 10- or 9-pixel type, three
// of 8-pixel type; a word longer than a line does not fit.
TEST(MonitorErrors, PanelTextShrinksItsTypeAndThenItsWordsToFit) {
  auto fits = [](const std::string& text, int px) {
    const int perLine = 200 / (px * 6 / 10);
    int lines = 1, used = 0;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      const int word = int(end - start);
      if (word > perLine) return false;
      if (used > 0 && used + 1 + word > perLine) {
        ++lines;
        used = word;
      } else {
        used += (used > 0 ? 1 : 0) + word;
      }
      start = end + 1;
    }
    return lines * (px + px / 5) <= 27;
  };
  const struct {
    std::string text;
    int fontPx;
    std::string shown;
  } cases[] = {
      {"EIdSocketError Connection refused - trying to reconnect", 10,
       "EIdSocketError Connection refused - trying to reconnect"},
      {"EIdSocketError Socket Error # 111\nConnection refused - trying to reconnect", 9,
       "EIdSocketError Socket Error # 111, Connection refused - trying to reconnect"},
      {"EIdSocketError Socket Error # 10061\r\nConnection refused. - trying to reconnect", 8,
       "EIdSocketError Socket Error # 10061, Connection refused. - trying to reconnect"},
      {"EIniFileException Unable to write to /home/operator/.config/Quorvik/VantrelMonitor/MonitorSettings.ini", 8,
       "EIniFileException Unable to write to .../Quorvik/VantrelMonitor/MonitorSettings.ini"},
      {"EIniFileException Unable to write to "
       "C:\\Users\\operator\\AppData\\Local\\Programs\\Vantrel\\MonitorSettings.ini",
       8, "EIniFileException Unable to write to ...\\Local\\Programs\\Vantrel\\MonitorSettings.ini"},
      {"Exception an_unbreakable_word_much_longer_than_any_line_of_the_panel can_go", 8, "Exception..."},
  };
  for (const auto& c : cases) {
    TPanelText fit = FitPanelText(c.text, fits);
    EXPECT_EQ(fit.FontPx, c.fontPx) << c.text;
    EXPECT_EQ(fit.Text, c.shown) << c.text;
    EXPECT_TRUE(fits(fit.Text, fit.FontPx)) << c.text;
  }
}
