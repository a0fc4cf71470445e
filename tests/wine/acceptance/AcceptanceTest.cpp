// The real user path, end to end: the Windows server under Wine with no settings, the stand-in
// control software running a job, a desktop client registering and fetching the job picture,
// a remote control jogging, zeroing, using the KeyPad and a custom command, and Exit.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "WineHarness.h"
#include "WineConsts.h"
#include "core/base/Exceptions.h"
#include "core/methods/ServerConnectionDM.h"
#include "server/ServerIds.h"

using namespace vantrel;
using namespace vantrel::wine;

namespace {

const std::string Device = "9E3B1C2D-4A5F-4B6C-8D7E-0F1A2B3C4D5E";

// Key events the stand-in logged ("<ms> key down 5A"), without their times: "down 5A".
std::vector<std::string> KeyEvents(const std::string& log) {
  std::vector<std::string> events;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string time, kind, dir, vk;
    l >> time >> kind;
    if (kind != "key") continue;
    l >> dir >> vk;
    events.push_back(dir + " " + vk);
  }
  return events;
}

std::string Artifacts() {
  const char* a = std::getenv("VANTREL_ARTIFACTS");
  std::string dir = a ? a : "/tmp";
  std::filesystem::create_directories(dir);
  return dir;
}

class Acceptance : public ::testing::Test {
 protected:
  static TWineSession& W() { return TWineSession::Get(); }
  std::unique_ptr<TClientModule1> Client(int port = 330) {
    auto m = std::make_unique<TClientModule1>();
    m->SetHost("127.0.0.1");
    m->SetPort(port);
    return m;
  }
  void Foreground() { W().Driver({"foreground", "ThunderRT6FormDC", "Vantrel Control Software"}); }
};

}  // namespace

TEST_F(Acceptance, TheSystemWorksForARemoteClient) {
  W().ResetServerSettings();
  std::string keyLog = W().StateDir() + "/acceptance-keys.log";
  std::filesystem::remove(keyLog);
  std::string echo = W().StateDir() + "/acceptance-log.txt";
  std::filesystem::remove(echo);
  setenv("VANTREL_DIAGNOSTICS_ECHO", ("Z:" + echo).c_str(), 1);

  TWineProcess standIn(W().Exe("src/standin/VantrelStandIn.exe"), {"--log", "Z:" + keyLog});
  ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", "Vantrel Control Software", 20000));
  TWineProcess server(W().Exe("src/server/VantrelProServer.exe"), {"-diag"});
  ASSERT_TRUE(WaitUntil([] { return TcpPortOpen(330) && TcpPortOpen(8888); }, 30000))
      << "server not listening on 330/8888";

  // Registration: the operator answers Yes in the approval box.
  auto module = Client();
  auto registration = std::async(std::launch::async, [&] { module->dtmdlServerMethods()->RegisterDevice(Device); });
  std::string box = W().ClickBox("has requested approval", 6, 20000);
  EXPECT_NE(box.find("A device with ID '" + Device + "'"), std::string::npos) << box;
  EXPECT_NE(box.find("Do you approve?"), std::string::npos) << box;
  registration.get();
  auto& c = *module->dtmdlServerMethods();
  std::string ini = ReadFile(W().UnixPath("C:\\ProgramData\\Quorvik\\VantrelQXServer\\VantrelProServer.ini"));
  EXPECT_NE(ini.find(Device + "=" + Device), std::string::npos) << ini;

  // Start the job; the picture arrives and then only changes travel.
  Foreground();
  c.PressEnter(Device);
  std::string crc;
  size_t size = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::string probe;
        const TBytes* p = c.GetJobProgress(Device, probe);
        size = p->size();
        crc = probe;
        return size > 54 && (*p)[0] == 'B' && (*p)[1] == 'M';
      },
      15000));
  EXPECT_EQ(crc.size(), 8u);

#ifdef VANTREL_MONITOR_EXE
  // The desktop monitor with the same (approved) device ID shows the picture.
  std::string monitorDir = W().StateDir() + "/acceptance-monitor";
  std::filesystem::remove_all(monitorDir);
  std::filesystem::create_directories(monitorDir);
  std::filesystem::copy_file(VANTREL_MONITOR_EXE, monitorDir + "/VantrelMonitor");
  std::ofstream(monitorDir + "/MonitorSettings.ini")
      << "[Settings]\nIPAddress=127.0.0.1\nPort=330\nDeviceID=" << Device << "\nRefreshInterval=2\n"
      << "[Monitor]\nTop=40\nLeft=640\n";
  std::string snapshot = Artifacts() + "/monitor-with-picture.png";
  std::filesystem::remove(snapshot);
  {
    TNativeProcess monitor(monitorDir + "/VantrelMonitor", {"VANTREL_MONITOR_SNAPSHOT=" + snapshot});
    EXPECT_TRUE(
        WaitUntil([&] { return std::filesystem::exists(snapshot) && std::filesystem::file_size(snapshot) > 0; }, 30000))
        << "the monitor showed no picture";
    WaitUntil([] { return false; }, 2500);  // let the screen settle for the screenshot
    W().Driver({"screenshot", "Z:" + Artifacts() + "/system-screen.bmp"});
  }
#endif

  // Jog (press, release), zero XY, KeyPad open and closed, custom command with the tool dialog.
  std::filesystem::resize_file(keyLog, 0);
  Foreground();
  c.MouseDownNegX(Device);
  c.MouseUp(Device);
  c.ZeroXY(Device);
  c.OpenKeypad(Device);
  EXPECT_TRUE(W().WaitWindow("ThunderRT6FormDC", "KeyPad", 5000));
  c.CloseKeypad(Device);
  EXPECT_TRUE(W().WaitGone("ThunderRT6FormDC", "KeyPad", 5000));
  Foreground();
  c.ExecuteCustomCommand(Device, "C1,3");
  std::vector<std::string> expected = {
      "down 25", "up 25",                      // jog left, released by MouseUp
      "down 5A", "up 5A", "down 32", "up 32",  // Z 2
      "down 4B", "up 4B",                      // K
      "down 1B", "up 1B",                      // Escape
      "down 43", "up 43", "down 31", "up 31",  // C 1
      "down BC", "up BC", "down 33", "up 33",  // , 3 after the tool dialog
  };
  EXPECT_EQ(KeyEvents(ReadFile(keyLog)), expected) << ReadFile(keyLog);

  // The operator adds a custom command in the server's window; clients get it at once.
  EXPECT_EQ(c.GetCustomCommands(), "");  // nothing saved yet
  W().Post("TfrmServerMain", "*", WM_COMMAND_, 102);
  ASSERT_TRUE(W().WaitWindow("TfrmExtraCommands", "Custom commands", 10000));
  W().Post("TfrmExtraCommands", "Custom commands", WM_COMMAND_, 202);  // &Add
  ASSERT_TRUE(W().WaitWindow("TfrmAddEditCommand", "Add/edit command", 10000));
  W().Driver({"settext", "TfrmAddEditCommand", "Add/edit command", "101", "Probe & Go"});
  W().Driver({"settext", "TfrmAddEditCommand", "Add/edit command", "102", "C1,4"});
  W().Post("TfrmAddEditCommand", "Add/edit command", WM_COMMAND_, 1);
  EXPECT_TRUE(W().WaitGone("TfrmAddEditCommand", "Add/edit command", 10000));
  std::string commands;
  EXPECT_TRUE(WaitUntil(
      [&] {
        commands = c.GetCustomCommands();
        return commands.find("Probe &amp; Go") != std::string::npos;
      },
      10000))
      << commands;
  EXPECT_EQ(commands.rfind("<?xml version=\"1.0\" standalone=\"yes\"?>", 0), 0u) << commands;
  W().Post("TfrmExtraCommands", "Custom commands", WM_COMMAND_, 2);  // Close
  EXPECT_TRUE(W().WaitGone("TfrmExtraCommands", "Custom commands", 10000));

  // The operator moves the service to another port in Properties: clients reconnect there.
  W().Post("TfrmServerMain", "*", WM_COMMAND_, 101);
  ASSERT_TRUE(W().WaitWindow("TfrmVantrelQXProperties", "Vantrel QX Server Properties", 10000));
  W().Driver(
      {"settext", "TfrmVantrelQXProperties", "Vantrel QX Server Properties", std::to_string(idPropPort), "4330"});
  W().Post("TfrmVantrelQXProperties", "Vantrel QX Server Properties", WM_COMMAND_, 1);
  EXPECT_TRUE(WaitUntil([] { return TcpPortOpen(4330) && !TcpPortOpen(330); }, 15000));
  auto moved = Client(4330);
  EXPECT_EQ(moved->dtmdlServerMethods()->GetServerVersion(), 1);
  moved->dtmdlServerMethods()->KeepAlive();

  // Exit ends the server in order.
  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
  EXPECT_EQ(server.Wait(15000), 0);
  EXPECT_NE(ReadFile(echo).find("Stopping DS Server"), std::string::npos);
  EXPECT_FALSE(TcpPortOpen(4330));
}
