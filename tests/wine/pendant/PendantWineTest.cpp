// The browser pendant on the Windows server under Wine, with the stand-in as the control software:
// the browser test (headless Chromium) registers, jogs, cuts its network while jogging, watches
// the picture, runs custom commands and tries a refused device, while this program plays the
// operator (Yes to the first approval box, No to the second) and keeps the stand-in in front.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "WineHarness.h"
#include "core/cds/CustomCommandsPacket.h"

using namespace vantrel;
using namespace vantrel::wine;

namespace {

void WriteCustomCommands(const std::string& file) {
  TCustomCommandList list;
  TCustomCommand zz;
  zz.ID = zz.Sequence = 1;
  zz.ButtonText = "Zero Z twice";
  zz.Command = "ZZ";
  TCustomCommand go;
  go.ID = go.Sequence = 2;
  go.ButtonText = "Go to";
  go.Command = "G";
  go.RequiresInput = true;
  go.DefaultInput = "5";
  list.Rows = {zz, go};
  list.NextID = 3;
  std::ofstream(file, std::ios::binary) << vantrel::WriteCustomCommands(list);
}

}  // namespace

TEST(PendantWine, TheBrowserPendantDrivesTheStandIn) {
  auto& W = TWineSession::Get();
  W.ResetServerSettings();
  std::string folder = W.UnixPath("C:\\ProgramData\\Quorvik\\VantrelQXServer");
  std::filesystem::create_directories(folder);
  WriteCustomCommands(folder + "/CustomCommands.cds");
  std::string keyLog = W.StateDir() + "/pendant-keys.log";
  std::filesystem::remove(keyLog);

  TWineProcess standIn(W.Exe("src/standin/VantrelStandIn.exe"), {"--log", "Z:" + keyLog});
  ASSERT_TRUE(W.WaitWindow("ThunderRT6FormDC", "Vantrel Control Software", 20000));
  TWineProcess server(W.Exe("src/server/VantrelProServer.exe"), {});
  ASSERT_TRUE(WaitUntil([] { return TcpPortOpen(8888); }, 30000)) << "server not listening on 8888";
  auto foreground = [&] { W.Driver({"foreground", "ThunderRT6FormDC", "Vantrel Control Software"}); };
  foreground();

  std::string command = std::string("/usr/bin/python3 -W ignore ") + VANTREL_PENDANT_BROWSER_TEST +
                        " --url http://127.0.0.1:8888/pendant/ --key-log " + keyLog;
  auto browser = std::async(std::launch::async, [&] { return std::system(command.c_str()); });

  std::string approved = W.ClickBox("has requested approval", 6 /* Yes */, 120000);
  EXPECT_NE(approved.find("A device with ID '"), std::string::npos) << approved;
  foreground();
  std::string refused = W.ClickBox("REFUSED-DEVICE-1", 7 /* No */, 240000);
  EXPECT_NE(refused.find("REFUSED-DEVICE-1"), std::string::npos) << refused;
  foreground();
  EXPECT_EQ(browser.get(), 0) << "the browser test failed (its output is above)";
}
