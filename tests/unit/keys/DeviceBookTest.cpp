#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "unit/TempDir.h"
#include "core/base/IniFile.h"
#include "core/keys/DeviceBook.h"
#include "core/serverbase/SettingsSchema.h"
#include "sim/SimClock.h"

namespace vantrel {
namespace {

const std::string Tablet = "0a5e7c3b-91d2-4f6e-b8a4-c2d1e0f9a7b3";
const std::string Phone = "7f00aa11-0000-4000-8000-00000000beef";
constexpr int64_t kBound = 20000;  // waits end on events; this only bounds a failure

class DeviceBookTest : public ::testing::Test {
 protected:
  std::string File() { return FDir.File("Settings.ini"); }
  std::string FileText() {
    std::ifstream in(File(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void WriteFile(const std::string& text) { std::ofstream(File(), std::ios::binary) << text; }
  void Load() {
    FDevices.Load(File());
    FBook.Load();
  }

  test::TTempDir FDir;
  TVirtualClock FClock;
  TApprovedDevices FDevices;
  TDeviceBook FBook{FDevices, FClock, [this] { return File(); }};
};

// A file written by an older server: its devices are listed with empty facts, and its section
// Devices keeps its exact lines whatever the book stores beside them.
TEST_F(DeviceBookTest, OlderFileListsItsDevicesAndKeepsSectionDevices) {
  WriteFile("[Settings]\r\nV2IP=330\r\n[Devices]\r\n" + Tablet + "=" + Tablet + "\r\n" + Phone + "=" + Phone + "\r\n");
  Load();
  auto rows = FBook.List();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& r : rows) {
    EXPECT_EQ(r.Name, "");
    EXPECT_EQ(r.ApprovedOn, "");
    EXPECT_EQ(r.LastSeen, "");
  }
  FBook.NoteSeen(Tablet, "192.168.1.20", DeviceKinds::DesktopMonitor);
  FBook.Rename(Phone, "Shop phone");
  TIniFile ini(File());
  EXPECT_EQ(ini.ReadSection(ServerIni::DevicesSection), (std::vector<std::string>{Tablet, Phone}));
  EXPECT_EQ(ini.ReadString(ServerIni::DevicesSection, Tablet, ""), Tablet);
  EXPECT_EQ(ini.ReadString(ServerIni::DevicesSection, Phone, ""), Phone);
  EXPECT_EQ(ReadValue(ini, ServerIni::Port, -1), 330);
}

TEST_F(DeviceBookTest, FactsSurviveAReloadAndListIsSortedByName) {
  WriteFile("[Devices]\r\n" + Tablet + "=" + Tablet + "\r\n" + Phone + "=" + Phone + "\r\n");
  Load();
  FBook.NoteApproved(
      Phone, "10.0.0.7",
      PendantKindFromUserAgent("Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like "
                               "Gecko) Chrome/131.0.0.0 Mobile Safari/537.36"));
  FBook.NoteSeen(Tablet, "192.168.1.20", DeviceKinds::DesktopMonitor);
  ASSERT_TRUE(FBook.Flush(kBound));
  TDeviceBook reloaded(FDevices, FClock, [this] { return File(); });
  reloaded.Load();
  auto rows = reloaded.List([](const std::string& id) { return id == Tablet; });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Name, "Browser pendant (Android, Chrome)");
  EXPECT_EQ(rows[0].LastAddress, "10.0.0.7");
  EXPECT_EQ(rows[0].ApprovedOn, "2026-12-14 09:05:03");
  EXPECT_FALSE(rows[0].HoldsJogKey);
  EXPECT_EQ(rows[1].Name, "Desktop monitor");
  EXPECT_EQ(rows[1].LastAddress, "192.168.1.20");
  EXPECT_EQ(rows[1].LastSeen, "2026-12-14 09:05:03");
  EXPECT_TRUE(rows[1].HoldsJogKey);

  reloaded.Rename(Tablet, "  Bench tablet ");
  TDeviceBook again(FDevices, FClock, [this] { return File(); });
  again.Load();
  EXPECT_EQ(again.Facts(Tablet).Name, "Bench tablet");
  again.Rename(Tablet, "");
  EXPECT_EQ(again.Facts(Tablet).Name, "Desktop monitor");
}

TEST_F(DeviceBookTest, ForgetRemovesTheDeviceAndItsFactsOnly) {
  WriteFile("[Devices]\r\n" + Tablet + "=" + Tablet + "\r\n" + Phone + "=" + Phone + "\r\n");
  Load();
  FBook.NoteSeen(Tablet, "192.168.1.20", DeviceKinds::TcpClient);
  FBook.NoteSeen(Phone, "10.0.0.7", DeviceKinds::RestClient);
  int changes = 0;
  FBook.SetChanged([&] { ++changes; });
  FBook.Forget(Tablet);
  EXPECT_GE(changes, 1);
  EXPECT_FALSE(FDevices.IsApproved(Tablet));
  EXPECT_TRUE(FDevices.IsApproved(Phone));
  EXPECT_EQ(FileText().find(Tablet), std::string::npos);
  // A device no longer approved is not noted any more.
  FBook.NoteSeen(Tablet, "192.168.1.20", DeviceKinds::TcpClient);
  EXPECT_EQ(FileText().find(Tablet), std::string::npos);
  FBook.ForgetAll();
  EXPECT_TRUE(FDevices.Items().empty());
  EXPECT_EQ(FileText().find(Phone), std::string::npos);
}

// Another program holds the settings file's lock: the facts stay in memory, the failure is told
// once, and they reach the file once the lock is free, without a new fact to write.
TEST_F(DeviceBookTest, AWriteThatCannotBeMadeIsRetriedAndToldOnce) {
  WriteFile("[Devices]\r\n" + Tablet + "=" + Tablet + "\r\n" + Phone + "=" + Phone + "\r\n");
  Load();
  std::vector<std::string> reports;
  FBook.SetReport([&](const std::string& s) { reports.push_back(s); });
  const std::filesystem::path lock = File() + ".lock";
  std::filesystem::create_directory(lock);
  FBook.NoteSeen(Tablet, "192.168.1.20", DeviceKinds::TcpClient);
  EXPECT_EQ(FBook.Facts(Tablet).LastAddress, "192.168.1.20");
  EXPECT_FALSE(FBook.Flush(kBound));
  FBook.NoteSeen(Phone, "10.0.0.7", DeviceKinds::RestClient);
  EXPECT_FALSE(FBook.Flush(kBound));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "Device facts cannot be written: Unable to write to " + File() + " (tried again later)");
  EXPECT_EQ(FileText().find("192.168.1.20"), std::string::npos);

  std::filesystem::remove(lock);
  FBook.NoteSeen(Tablet, "192.168.1.20", DeviceKinds::TcpClient);  // nothing new to write
  EXPECT_TRUE(FBook.Flush(kBound));
  TIniFile ini(File());
  EXPECT_EQ(ini.ReadString(ServerIni::DeviceFactsSection, Tablet + ".Address", ""), "192.168.1.20");
  EXPECT_EQ(ini.ReadString(ServerIni::DeviceFactsSection, Phone + ".Kind", ""), DeviceKinds::RestClient);
  EXPECT_EQ(reports.size(), 1u);
}

TEST(PendantKind, FromUserAgent) {
  struct {
    const char* UserAgent;
    const char* Kind;
  } cases[] = {
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
       "Version/17.5 Mobile/15E148 Safari/604.1",
       "Browser pendant (iOS, Safari)"},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:133.0) Gecko/20100101 Firefox/133.0",
       "Browser pendant (Windows, Firefox)"},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 "
       "Safari/537.36 Edg/131.0.0.0",
       "Browser pendant (Windows, Edge)"},
      {"curl/8.5.0", "Browser pendant"},
      {"", "Browser pendant"},
  };
  for (const auto& c : cases) EXPECT_EQ(PendantKindFromUserAgent(c.UserAgent), c.Kind) << c.UserAgent;
}

}  // namespace
}  // namespace vantrel
