// The device facts on the Windows server under Wine: a settings file as the current release writes it
// (section Devices only, ID=ID) loads unchanged; calls tell the server where each device is and what
// kind of client it is (the desktop monitor's calls over TCP, a phone's browser over REST); the
// approval box says where the request comes from; the Devices window lists the devices with their
// facts; a rename and the facts survive a restart; section Devices keeps its form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>

#include "ServerClient.h"
#include "WineConsts.h"
#include "DevicesList.h"
#include "WineHarness.h"
#include "server/ServerIds.h"
#include "support/LoopbackHttp.h"

using namespace vantrel;
using namespace vantrel::wine;

namespace {

const std::string Monitor = "5E0A7B21-3C4D-4E5F-8A9B-0C1D2E3F4A01";   // polls the job progress over TCP
const std::string Phone = "5E0A7B21-3C4D-4E5F-8A9B-0C1D2E3F4A02";     // a browser on a phone, over REST
const std::string Newcomer = "5E0A7B21-3C4D-4E5F-8A9B-0C1D2E3F4A03";  // asks for approval
const std::string ReleaseDevices = "[Devices]\r\n" + Monitor + "=" + Monitor + "\r\n" + Phone + "=" + Phone + "\r\n";
const std::string AndroidChrome =
    "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile "
    "Safari/537.36";

TWineSession& W() { return TWineSession::Get(); }

std::vector<std::string> RowNamed(const std::string& name) {
  for (const auto& r : DeviceRows())
    if (!r.empty() && r[0] == name) return r;
  return {};
}
int RowIndex(const std::string& name) {
  auto rows = DeviceRows();
  for (int i = 0; i < int(rows.size()); ++i)
    if (rows[i][0] == name) return i;
  return -1;
}

bool IsoTime(const std::string& s) { return std::regex_match(s, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")); }

class DeviceFacts : public ::testing::Test {
 protected:
  void SetUp() override {
    W().ResetServerSettings();
    FIni = W().UnixPath(ServerIniPath);
    std::filesystem::create_directories(std::filesystem::path(FIni).parent_path());
    std::ofstream(FIni, std::ios::binary) << ReleaseDevices;
  }
  void TearDown() override {
    if (FServer && FServer->Running()) {
      W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
      FServer->Wait(15000);
    }
  }
  void StartServer() {
    FServer = std::make_unique<TWineProcess>(W().Exe("src/server/VantrelProServer.exe"), std::vector<std::string>{});
    ASSERT_TRUE(WaitUntil([] { return TcpPortOpen(330) && TcpPortOpen(8888); }, 30000));
  }
  void StopServer() {
    ASSERT_TRUE(W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId));
    EXPECT_EQ(FServer->Wait(15000), 0);
  }
  void OpenDevicesWindow() {
    ASSERT_TRUE(W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuDevicesId));
    ASSERT_TRUE(W().WaitWindow("TfrmDevices", "Devices", 10000));
  }

  std::string FIni;
  std::unique_ptr<TWineProcess> FServer;
};

}  // namespace

TEST_F(DeviceFacts, CallsApprovalAndRenameShowInTheListAndSurviveARestart) {
  StartServer();
  EXPECT_EQ(ReadFile(FIni), ReleaseDevices) << "the server rewrote the release's settings file at start";

  // The desktop monitor's calls on one TCP connection; a phone's browser over REST.
  {
    auto monitor = ServerClient();
    std::string crc;
    EXPECT_FALSE(monitor->dtmdlServerMethods()->GetServerName().empty());
    monitor->dtmdlServerMethods()->GetJobProgress(Monitor, crc);
  }
  std::string rest = test::HttpOnce(8888, "GET", "/datasnap/rest/TdtmdlServerMethods/GetJobProgress/" + Phone + "/",
                                    "User-Agent: " + AndroidChrome + "\r\n");
  EXPECT_EQ(rest.rfind("HTTP/1.1 200", 0), 0u) << rest;

  // A newcomer: the approval box says where the request comes from.
  auto registering = std::async(std::launch::async, [] {
    try {
      ServerClient()->dtmdlServerMethods()->RegisterDevice(Newcomer);
      return std::string();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  });
  std::string box = W().ClickBox("has requested approval", IDYES_, 20000);
  EXPECT_NE(box.find("A device with ID '" + Newcomer + "'"), std::string::npos) << box;
  EXPECT_NE(box.find("has requested approval to communicate with your vantrel."), std::string::npos) << box;
  EXPECT_NE(box.find("From 127.0.0.1 (TCP client)"), std::string::npos) << box;
  EXPECT_EQ(registering.get(), "");

  // The list: default names by kind, last address, approved on, last seen.
  OpenDevicesWindow();
  ASSERT_TRUE(WaitUntil([] { return DeviceRows().size() == 3; }, 5000)) << DeviceRowsText();
  const std::vector<std::string> monitor = RowNamed("Desktop monitor"),
                                 phone = RowNamed("Browser pendant (Android, Chrome)"),
                                 newcomer = RowNamed("TCP client");
  ASSERT_EQ(monitor.size(), 5u) << DeviceRowsText();
  ASSERT_EQ(phone.size(), 5u) << DeviceRowsText();
  ASSERT_EQ(newcomer.size(), 5u) << DeviceRowsText();
  for (const auto* row : {&monitor, &phone, &newcomer}) {
    EXPECT_EQ((*row)[1], "127.0.0.1") << DeviceRowsText();
    EXPECT_EQ((*row)[4], "No") << DeviceRowsText();
  }
  EXPECT_EQ(monitor[2], "") << "approved by an older server: no date known\n" << DeviceRowsText();
  EXPECT_TRUE(IsoTime(monitor[3])) << DeviceRowsText();
  EXPECT_TRUE(IsoTime(phone[3])) << DeviceRowsText();
  EXPECT_TRUE(IsoTime(newcomer[2])) << DeviceRowsText();

  // Renamed in the list.
  ASSERT_TRUE(W().Driver({"listselect", "TfrmDevices", "Devices", std::to_string(idDevicesList),
                          std::to_string(RowIndex("Desktop monitor"))})
                  .Ok());
  ASSERT_TRUE(W().Driver({"editlabel", "TfrmDevices", "Devices", std::to_string(idDevicesList),
                          std::to_string(idDevicesRename), "Office monitor"})
                  .Ok());
  ASSERT_TRUE(WaitUntil([] { return !RowNamed("Office monitor").empty(); }, 5000)) << DeviceRowsText();
  StopServer();
  EXPECT_EQ(IniSectionText(ReadFile(FIni), "Devices"), ReleaseDevices + Newcomer + "=" + Newcomer + "\r\n")
      << ReadFile(FIni);

  // After a restart: the name and the facts are kept; section Devices is as it was.
  StartServer();
  OpenDevicesWindow();
  ASSERT_TRUE(WaitUntil([] { return DeviceRows().size() == 3 && !RowNamed("Office monitor").empty(); }, 5000))
      << DeviceRowsText();
  const std::vector<std::string> renamed = RowNamed("Office monitor");
  EXPECT_EQ(renamed[1], "127.0.0.1") << DeviceRowsText();
  EXPECT_EQ(renamed[3], monitor[3]) << DeviceRowsText();
  EXPECT_FALSE(RowNamed("Browser pendant (Android, Chrome)").empty()) << DeviceRowsText();
  StopServer();
  EXPECT_EQ(IniSectionText(ReadFile(FIni), "Devices"), ReleaseDevices + Newcomer + "=" + Newcomer + "\r\n")
      << ReadFile(FIni);
}
