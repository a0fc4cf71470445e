// The activity log of the Windows server under Wine, with the stand-in as the control software:
// 1. a scripted session (an approval, a refusal, commands, one refused, a jog key released by the
//    hold limit, another by the end of its client's link, the exit) leaves its lines in
//    Activity.log in the settings folder;
// 2. with the log's file name taken by a folder the log cannot be written: the server serves as
//    before and the Diagnostics log says so exactly once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "ServerClient.h"
#include "WineConsts.h"
#include "WineHarness.h"
#include "server/ServerIds.h"

using namespace vantrel;
using namespace vantrel::wine;

namespace {

const char* StandInTitle = "Vantrel Control Software";
const std::string Tablet = "3D4E5F60-7182-4394-A5B6-C7D8E9F0A1B2";    // approved in the file
const std::string Newcomer = "3D4E5F60-7182-4394-A5B6-C7D8E9F0A1B3";  // approved by the box
const std::string Visitor = "3D4E5F60-7182-4394-A5B6-C7D8E9F0A1B4";   // refused by the box
const std::string Ini = "[Settings]\r\nJogHoldSeconds=1\r\n[Devices]\r\n" + Tablet + "=" + Tablet + "\r\n";
constexpr const char* NotWritten = "Activity log cannot be written";

TWineSession& W() { return TWineSession::Get(); }
std::string Folder() { return W().UnixPath(ServerSettingsFolder); }
std::string ActivityLog() { return Folder() + "/Activity.log"; }

// The line of the event (the word after the time) that holds every one of facts, or "".
std::string Find(const std::vector<std::string>& lines, const std::string& event,
                 const std::vector<std::string>& facts) {
  for (const std::string& l : lines) {
    if (l.size() < 24 + event.size() || l.compare(24, event.size(), event) != 0) continue;
    if (l.size() > 24 + event.size() && l[24 + event.size()] != ' ') continue;
    bool all = true;
    for (const auto& f : facts) all = all && l.find(f) != std::string::npos;
    if (all) return l;
  }
  return "";
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
  return n;
}

class ActivityWine : public ::testing::Test {
 protected:
  void SetUp() override {
    W().ResetServerSettings();
    std::filesystem::create_directories(Folder());
    std::ofstream(Folder() + "/VantrelProServer.ini", std::ios::binary) << Ini;
    FEcho = W().StateDir() + "/activity-diagnostics.txt";
    std::filesystem::remove(FEcho);
    setenv("VANTREL_DIAGNOSTICS_ECHO", ("Z:" + FEcho).c_str(), 1);
  }
  void TearDown() override { unsetenv("VANTREL_DIAGNOSTICS_ECHO"); }
  void Exit(TWineProcess& server) {
    W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
    EXPECT_EQ(server.Wait(20000), 0);
  }
  std::string FEcho;
};

}  // namespace

TEST_F(ActivityWine, ScriptedSessionLeavesItsLines) {
  TWineProcess standIn(W().Exe("src/standin/VantrelStandIn.exe"), {});
  ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", StandInTitle, 20000));
  TWineProcess server(W().Exe("src/server/VantrelProServer.exe"), {});
  ASSERT_TRUE(WaitUntil([] { return TcpPortOpen(330); }, 30000));
  {
    auto client = ServerClient();
    auto& c = *client->dtmdlServerMethods();
    auto approving = std::async(std::launch::async, [&] { c.RegisterDevice(Newcomer); });
    EXPECT_NE(W().ClickBox(Newcomer, 6 /* Yes */, 15000), "");
    EXPECT_NO_THROW(approving.get());
    auto refusing = std::async(std::launch::async, [&] { c.RegisterDevice(Visitor); });
    EXPECT_NE(W().ClickBox(Visitor, 7 /* No */, 15000), "");
    EXPECT_ANY_THROW(refusing.get());
    W().Driver({"foreground", "ThunderRT6FormDC", StandInTitle});
    c.PressSpaceBar(Newcomer);
    EXPECT_ANY_THROW(c.PressEnter(Visitor));
    c.MouseDownPosX(Tablet);  // no further call: the hold limit (1 s) releases it
    ASSERT_TRUE(WaitUntil([] { return Count(ReadFile(ActivityLog()), "reason=\"hold limit\"") == 1; }, 10000))
        << ReadFile(ActivityLog());
    c.MouseDownPosY(Tablet);
  }  // the link ends while the key is held
  ASSERT_TRUE(WaitUntil([] { return Count(ReadFile(ActivityLog()), "reason=\"link ended\"") == 1; }, 10000))
      << ReadFile(ActivityLog());
  Exit(server);
  standIn.Kill();

  std::vector<std::string> lines = FileLines(ActivityLog());
  for (auto& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  SCOPED_TRACE(ReadFile(ActivityLog()));
  ASSERT_FALSE(lines.empty());
  for (const auto& l : lines) EXPECT_TRUE(l.size() > 24 && l[10] == 'T' && l[23] == ' ') << l;
  const struct {
    const char* event;
    std::vector<std::string> facts;
  } expected[] = {
      {"start", {"port=330"}},
      {"connected", {"kind=TCP", "address=127.0.0.1:"}},
      {"command", {"method=RegisterDevice", "device=" + Newcomer, "address=127.0.0.1:", "kind=TCP"}},
      {"approved", {"device=" + Newcomer}},
      {"refused", {"device=" + Visitor}},
      {"command", {"method=PressSpaceBar", "device=" + Newcomer, "address=127.0.0.1:"}},
      {"command-failed", {"method=PressEnter", "device=" + Visitor, "error=\"Device not authorised\""}},
      {"command", {"method=MouseDownPosX", "device=" + Tablet, "address=127.0.0.1:"}},
      {"released", {"key=\"Right arrow\"", "reason=\"hold limit\""}},
      {"released", {"reason=\"link ended\""}},
      {"disconnected", {"kind=TCP", "address=127.0.0.1:", "device=" + Tablet, "reason=\"client closed\""}},
      {"exit", {}},
  };
  for (const auto& e : expected) EXPECT_NE(Find(lines, e.event, e.facts), "") << e.event;
  EXPECT_EQ(lines.back().substr(24), "exit");
  EXPECT_EQ(Count(ReadFile(FEcho), NotWritten), 0) << ReadFile(FEcho);
}

TEST_F(ActivityWine, UnwritableLogServesOnAndSaysSoOnce) {
  std::filesystem::create_directories(ActivityLog());  // a folder where the file should be
  TWineProcess server(W().Exe("src/server/VantrelProServer.exe"), {});
  ASSERT_TRUE(WaitUntil([] { return TcpPortOpen(330); }, 30000));
  for (int i = 0; i < 3; ++i) {
    auto client = ServerClient();
    auto& c = *client->dtmdlServerMethods();
    EXPECT_EQ(c.GetServerVersion(), 1);
    std::string crc;
    EXPECT_NO_THROW(c.GetJobProgress(Tablet, crc));
    EXPECT_ANY_THROW(c.PressEnter(Visitor));
  }
  ASSERT_TRUE(WaitUntil([&] { return Count(ReadFile(FEcho), NotWritten) >= 1; }, 10000)) << ReadFile(FEcho);
  Exit(server);
  EXPECT_EQ(Count(ReadFile(FEcho), NotWritten), 1) << ReadFile(FEcho);
  EXPECT_TRUE(std::filesystem::is_directory(ActivityLog()));
}
