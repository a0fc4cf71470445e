// The server's settings file held open by another Windows program without any sharing, while the
// operator approves a device and presses OK in Properties: nothing in the file changes, each write
// reports "Unable to write to <path>", and once the program lets go the next approval is stored
// beside every earlier line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "ServerClient.h"
#include "WineHarness.h"
#include "WineConsts.h"
#include "core/base/Exceptions.h"
#include "server/ServerIds.h"

using namespace vantrel;
using namespace vantrel::wine;

namespace {

const std::string Old = "11111111-2222-4333-8444-555555555555";
const std::string New = "66666666-7777-4888-9999-AAAAAAAAAAAA";

TWineSession& W() { return TWineSession::Get(); }

void Register(const std::string& id, std::future<void>& call) {
  call = std::async(std::launch::async, [id] { ServerClient()->dtmdlServerMethods()->RegisterDevice(id); });
}

}  // namespace

TEST(SettingsFileLock, WritesWhileAnotherProgramHoldsTheFileChangeNothing) {
  W().ResetServerSettings();
  const std::string ini = W().UnixPath(ServerIniPath);
  std::filesystem::create_directories(std::filesystem::path(ini).parent_path());
  const std::string original = "[Settings]\r\nV2IP=330\r\nSwap XY=1\r\n\r\n[Devices]\r\n" + Old + "=" + Old + "\r\n";
  std::ofstream(ini, std::ios::binary) << original;
  const std::string echo = W().StateDir() + "/settings-lock-log.txt";
  std::filesystem::remove(echo);
  setenv("VANTREL_DIAGNOSTICS_ECHO", ("Z:" + echo).c_str(), 1);
  const std::string flag = W().StateDir() + "/settings-lock";
  std::filesystem::remove(flag + ".held");
  std::filesystem::remove(flag + ".release");

  TWineProcess server(W().Exe("src/server/VantrelProServer.exe"), {});
  ASSERT_TRUE(WaitUntil([] { return TcpPortOpen(330); }, 30000));
  TWineProcess holder(W().Exe("tests/wine/settings/VantrelShareLockProbe.exe"), {ServerIniPath, "Z:" + flag});
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(flag + ".held"); }, 15000));

  // An approval answered Yes: the write is refused and reported, the device is not approved.
  std::future<void> registration;
  Register(New, registration);
  EXPECT_NE(W().ClickBox("has requested approval", IDYES_, 20000), "");
  std::string box = W().ClickBox("Unable to write to", IDOK_, 20000);
  EXPECT_NE(box.find(std::string("EIniFileException Unable to write to ") + ServerIniPath), std::string::npos) << box;
  EXPECT_THROW(registration.get(), Exception);

  // Properties OK: refused and reported the same way; the dialog stays open.
  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuPropertiesId);
  ASSERT_TRUE(W().WaitWindow("TfrmVantrelQXProperties", "Vantrel QX Server Properties", 10000));
  W().Post("TfrmVantrelQXProperties", "Vantrel QX Server Properties", WM_COMMAND_, IDOK_);
  box = W().ClickBox("Unable to write to", IDOK_, 20000);
  EXPECT_NE(box.find(std::string("Unable to write to ") + ServerIniPath), std::string::npos) << box;
  W().Post("TfrmVantrelQXProperties", "Vantrel QX Server Properties", WM_COMMAND_, IDCANCEL_);

  // The other program lets go: every line is still there, and the next approval is stored.
  std::ofstream(flag + ".release") << "";
  EXPECT_EQ(holder.Wait(15000), 0);
  EXPECT_EQ(ReadFile(ini), original);
  Register(New, registration);
  EXPECT_NE(W().ClickBox("has requested approval", IDYES_, 20000), "");
  EXPECT_NO_THROW(registration.get());
  const std::string after = ReadFile(ini);
  EXPECT_NE(after.find(Old + "=" + Old), std::string::npos) << after;
  EXPECT_NE(after.find(New + "=" + New), std::string::npos) << after;
  EXPECT_NE(after.find("Swap XY=1"), std::string::npos) << after;

  const std::string log = ReadFile(echo);
  EXPECT_NE(log.find(std::string("EIniFileException Unable to write to ") + ServerIniPath), std::string::npos) << log;
  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
  EXPECT_EQ(server.Wait(15000), 0);
}
