// Documentation pictures: runs the real system (stand-in control software, the server with its
// Diagnostics window, a registering client, the desktop monitor) and saves a PNG of each window the
// README shows. It checks only that every picture was made.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "WineHarness.h"
#include "WineConsts.h"
#include "core/methods/ServerConnectionDM.h"
#include "server/ServerIds.h"

using namespace vantrel;
using namespace vantrel::wine;
namespace fs = std::filesystem;

namespace {

const std::string Device = "5C2A7E91-3B4D-4F6A-9C8E-1D2F3A4B5C6D";

void Pause(int ms) {
  WaitUntil([] { return false; }, ms);
}

class DocShots : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* a = std::getenv("VANTREL_ARTIFACTS");
    FDir = std::string(a ? a : "/tmp") + "/docshots";
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  static TWineSession& W() { return TWineSession::Get(); }

  // The whole screen as <name>-screen.bmp, and the window's rectangle of it as <name>.png.
  // window: the driver's window selection (CLASS TITLE); empty = the whole screen.
  // area: an explicit crop (WxH+X+Y) when no window is named.
  std::string Shot(const std::string& name, const std::vector<std::string>& window, int margin = 0,
                   const std::string& area = "") {
    std::string bmp = FDir + "/" + name + "-screen.bmp", png = FDir + "/" + name + ".png";
    Pause(700);  // let the window finish painting
    if (!W().Driver({"screenshot", "Z:" + bmp}).Ok()) return "";
    std::string crop = area.empty() ? "" : " -crop " + area + " +repage";
    if (!window.empty()) {
      std::vector<std::string> args = {"rect"};
      args.insert(args.end(), window.begin(), window.end());
      std::istringstream r(W().Driver(args).Out);
      long l, t, rt, b;
      if (r >> l >> t >> rt >> b) {
        l = std::max(0L, l - margin), t = std::max(0L, t - margin);
        crop = " -crop " + std::to_string(rt + margin - l) + "x" + std::to_string(b + margin - t) + "+" +
               std::to_string(l) + "+" + std::to_string(t) + " +repage";
      }
    }
    std::string cmd = "convert '" + bmp + "'" + crop + " -strip '" + png + "'";
    if (std::system(cmd.c_str()) != 0) return "";
    return png;
  }
  void ExpectMade(const std::string& png) {
    EXPECT_TRUE(!png.empty() && fs::exists(png) && fs::file_size(png) > 0) << "no picture: " << png;
  }
  std::string FDir;
};

}  // namespace

TEST_F(DocShots, SavesThePicturesOfTheRunningSystem) {
  W().ResetServerSettings();
  std::string echo = W().StateDir() + "/docshots-log.txt";
  fs::remove(echo);
  setenv("VANTREL_DIAGNOSTICS_ECHO", ("Z:" + echo).c_str(), 1);

  TWineProcess standIn(W().Exe("src/standin/VantrelStandIn.exe"), {});
  ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", "Vantrel Control Software", 20000));
  TWineProcess server(W().Exe("src/server/VantrelProServer.exe"), {"-diag"});
  ASSERT_TRUE(WaitUntil([] { return TcpPortOpen(330); }, 30000)) << "server not listening on 330";
  ASSERT_TRUE(W().WaitWindow("TfrmDiagnostics", "Diagnostics", 10000));

  // The approval box while a new device registers.
  auto module = std::make_unique<TClientModule1>();
  module->SetHost("127.0.0.1");
  module->SetPort(330);
  auto registration = std::async(std::launch::async, [&] { module->dtmdlServerMethods()->RegisterDevice(Device); });
  TDriverResult box = W().Driver({"box", "has requested approval", "20000"});
  ASSERT_TRUE(box.Ok()) << "no approval box";
  std::string caption = box.Out.substr(0, box.Out.find('\n'));
  ExpectMade(Shot("approval", {"#32770", caption}));
  ASSERT_NE(W().ClickBox("has requested approval", IDYES_, 5000), "");
  registration.get();
  auto& c = *module->dtmdlServerMethods();

  // A running job, a few calls: the Diagnostics window fills.
  W().Driver({"foreground", "ThunderRT6FormDC", "Vantrel Control Software"});
  c.PressEnter(Device);
  WaitUntil(
      [&] {
        std::string crc;
        const TBytes* p = c.GetJobProgress(Device, crc);
        return p->size() > 54;
      },
      15000);
  for (int i = 0; i < 3; ++i) c.KeepAlive();
  W().Driver({"foreground", "ThunderRT6FormDC", "Vantrel Control Software"});
  c.ZeroXY(Device);
  c.GetServerVersion();
  ExpectMade(Shot("standin", {"ThunderRT6FormDC", "Vantrel Control Software"}));
  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuDiagnosticsId);
  W().Driver({"foreground", "TfrmDiagnostics", "Diagnostics"});
  ExpectMade(Shot("diagnostics", {"TfrmDiagnostics", "Diagnostics"}));

  // The tray menu, opened as a right-click on the icon would (the menu shows at the cursor).
  W().Driver({"mouse", "move", "520", "420"});
  W().Post("TfrmServerMain", "*", VQX_TRAYICON, 0, WM_CONTEXTMENU_);
  if (W().WaitWindow("#32768", "*", 5000)) {
    ExpectMade(Shot("traymenu", {"#32768", "*"}, 0));
    W().Driver({"send", "TfrmServerMain", "*", std::to_string(WM_CANCELMODE_), "0", "0"});
    if (!W().Driver({"gone", "#32768", "*", "1000"}).Ok()) W().Post("#32768", "*", WM_KEYDOWN_, VK_ESCAPE_);
    W().Driver({"gone", "#32768", "*", "3000"});
  } else {
    ADD_FAILURE() << "the tray menu did not open";
  }

  // The Properties dialog.
  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuPropertiesId);
  if (W().WaitWindow("TfrmVantrelQXProperties", "Vantrel QX Server Properties", 10000)) {
    ExpectMade(Shot("properties", {"TfrmVantrelQXProperties", "Vantrel QX Server Properties"}));
    W().Post("TfrmVantrelQXProperties", "Vantrel QX Server Properties", WM_COMMAND_, IDCANCEL_);
    W().WaitGone("TfrmVantrelQXProperties", "Vantrel QX Server Properties", 5000);
  } else {
    ADD_FAILURE() << "Properties did not open";
  }

  // The Devices window with the device approved above.
  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuDevicesId);
  if (W().WaitWindow("TfrmDevices", "Devices", 10000)) {
    ExpectMade(Shot("devices", {"TfrmDevices", "Devices"}));
    W().Post("TfrmDevices", "Devices", WM_COMMAND_, IDCANCEL_);
    W().WaitGone("TfrmDevices", "Devices", 5000);
  } else {
    ADD_FAILURE() << "Devices did not open";
  }

#ifdef VANTREL_MONITOR_EXE
  // The desktop monitor with the approved device ID shows the job picture (it saves its own window).
  std::string monitorDir = W().StateDir() + "/docshots-monitor";
  fs::remove_all(monitorDir);
  fs::create_directories(monitorDir);
  fs::copy_file(VANTREL_MONITOR_EXE, monitorDir + "/VantrelMonitor");
  std::ofstream(monitorDir + "/MonitorSettings.ini")
      << "[Settings]\nIPAddress=127.0.0.1\nPort=330\nDeviceID=" << Device << "\nRefreshInterval=2\n"
      << "[Monitor]\nTop=40\nLeft=640\n";  // beside the control software, so nothing covers either
  // The server captures the job window from the screen: show it uncovered before the monitor asks.
  W().Driver({"foreground", "ThunderRT6FormDC", "Vantrel Control Software"});
  Pause(2500);
  std::string monitorPng = FDir + "/monitor.png";
  {
    TNativeProcess monitor(monitorDir + "/VantrelMonitor", {"VANTREL_MONITOR_SNAPSHOT=" + monitorPng});
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(monitorPng) && fs::file_size(monitorPng) > 0; }, 30000))
        << "the monitor showed no picture";
    Pause(5000);  // a refresh or two, so the monitor shows the job as it is now
    ExpectMade(Shot("system", {}, 0, "860x335+0+0"));
  }
#endif

  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
  EXPECT_EQ(server.Wait(15000), 0);
}
