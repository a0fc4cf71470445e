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
