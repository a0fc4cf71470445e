#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "core/base/Exceptions.h"
#include "core/monitor/MonitorDialogRules.h"
#include "core/monitor/MonitorWindowPlace.h"
#include "core/monitor/SettingsClass.h"
#include "unit/TempDir.h"

using namespace vantrel;
namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const char* const kNewID = "0F8FAD5B-D9CB-469F-A165-70867728950E";

struct LoadCase {
  const char* name;
  const char* file;  // nullptr: no file
  const char* ip;
  int port;
  const char* id;
  const char* serverName;
  int interval;
  bool notifications, sound;
  const char* fileAfter;  // nullptr: unchanged
};

}  // namespace

TEST(MonitorSettings, LoadTable) {
  const LoadCase cases[] = {
      {"no file: defaults, only the new ID is written", nullptr, "", 330, kNewID, "", 5, true, true,
       "[Settings]\r\nDeviceID=0F8FAD5B-D9CB-469F-A165-70867728950E\r\n"},
      {"blank DeviceID gets a new one, the rest survives",
       "[Settings]\r\nIPAddress=10.0.0.5\r\nDeviceID=\r\n[Monitor]\r\nTop=7\r\n", "10.0.0.5", 330, kNewID, "", 5, true,
       true,
       "[Settings]\r\nIPAddress=10.0.0.5\r\nDeviceID=0F8FAD5B-D9CB-469F-A165-70867728950E\r\n[Monitor]\r\nTop=7\r\n"},
      {"junk integers read as their defaults",
       "[Settings]\r\nPort=abc\r\nRefreshInterval=5s\r\nDeviceID=ID-1\r\nJobSound=loud\r\n", "", 330, "ID-1", "", 5,
       true, true, nullptr},
      {"stored values, names in any case",
       "[settings]\r\nipaddress=shop-pc\r\nPORT=211\r\ndeviceid=ID-2\r\nServerName=CNC-PC\r\nRefreshInterval=500\r\n"
       "jobnotifications=0\r\nJOBSOUND=0\r\n",
       "shop-pc", 211, "ID-2", "CNC-PC", 500, false, false, nullptr},
      {"one alert switched off", "[Settings]\r\nDeviceID=ID-4\r\nJobNotifications=1\r\nJobSound=0\r\n", "", 330, "ID-4",
       "", 5, true, false, nullptr},
      {"out-of-range values are kept as stored",
       "[Settings]\r\nPort=100000000\r\nRefreshInterval=0\r\nDeviceID=ID-3\r\n", "", 100000000, "ID-3", "", 0, true,
       true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir;
    std::string path = MonitorIniPath(dir.Str());
    if (c.file) std::ofstream(path, std::ios::binary) << c.file;
    TSettings s(path, [] { return std::string(kNewID); });
    s.LoadSettings();
    EXPECT_EQ(s.IPAddress(), c.ip);
    EXPECT_EQ(s.Port(), c.port);
    EXPECT_EQ(s.DeviceID(), c.id);
    EXPECT_EQ(s.ServerName(), c.serverName);
    EXPECT_EQ(s.RefreshInterval(), c.interval);
    EXPECT_EQ(s.JobNotifications(), c.notifications);
    EXPECT_EQ(s.JobSound(), c.sound);
    EXPECT_EQ(Slurp(path), c.fileAfter ? c.fileAfter : c.file);
  }
}

TEST(MonitorSettings, SettingsFolderTable) {
  const struct {
    const char* programFolder;
    bool writable;
    const char* xdg;
    const char* home;
    const char* folder;
  } cases[] = {
      // a copy in a folder of its own keeps its settings beside it
      {"/home/ann/apps/VantrelMonitor", true, "", "/home/ann", "/home/ann/apps/VantrelMonitor"},
      // the packaged copy in /usr/bin: the user's configuration folder
      {"/usr/bin", false, "", "/home/ann", "/home/ann/.config/Quorvik/VantrelMonitor"},
      {"/usr/bin", false, "/srv/cfg", "/home/ann", "/srv/cfg/Quorvik/VantrelMonitor"},
      // a relative XDG_CONFIG_HOME is invalid and ignored
      {"/usr/bin", false, "cfg", "/home/ann", "/home/ann/.config/Quorvik/VantrelMonitor"},
      // no configuration folder at all: beside the program (the write error then shows)
      {"/usr/bin", false, "", "", "/usr/bin"},
  };
  for (const auto& c : cases) {
    TMonitorSettingsPlace place{c.programFolder, c.writable, UserConfigFolder(c.xdg, c.home)};
    EXPECT_EQ(MonitorSettingsFolder(place), c.folder) << c.programFolder << " " << c.xdg << " " << c.home;
  }
}

TEST(MonitorSettings, SaveWritesEveryKeyInOrderAndKeepsTheWindowPosition) {
  test::TTempDir dir;
  std::string path = MonitorIniPath(dir.Str());
  std::ofstream(path, std::ios::binary) << "[Monitor]\r\nTop=40\r\nLeft=50\r\n";
  TSettings s(path, [] { return std::string("ID-9"); });
  s.LoadSettings();
  s.SetIPAddress("192.168.1.20");
  s.SetPort(0);
  s.SetServerName("CNC-PC");
  s.SetRefreshInterval(300);
  s.SetJobSound(false);
  s.SaveSettings();
  EXPECT_EQ(Slurp(path),
            "[Monitor]\r\nTop=40\r\nLeft=50\r\n\r\n[Settings]\r\nDeviceID=ID-9\r\nIPAddress=192.168.1.20\r\nPort=0\r\n"
            "ServerName=CNC-PC\r\nRefreshInterval=300\r\nJobNotifications=1\r\nJobSound=0\r\n");
  TSettings again(path);
  again.LoadSettings();
  EXPECT_EQ(again.DeviceID(), "ID-9");
  EXPECT_EQ(again.Port(), 0);
  EXPECT_EQ(again.RefreshInterval(), 300);
  EXPECT_TRUE(again.JobNotifications());
  EXPECT_FALSE(again.JobSound());
}

TEST(MonitorSettings, UnwritableFileKeepsTheLoadedValuesAndReportsTheWrite) {
  test::TTempDir dir;
  std::string path = (dir.Path() / "missing-folder" / kMonitorSettingsFileName).string();
  TSettings s(path, [] { return std::string(kNewID); });
  EXPECT_THROW(s.LoadSettings(), EIniFileException);
  EXPECT_EQ(s.DeviceID(), kNewID);
  EXPECT_EQ(s.Port(), 330);
  EXPECT_THROW(s.SaveSettings(), EIniFileException);
}

TEST(MonitorSettings, NewDeviceIDIsAnUpperCaseGuidWithoutBraces) {
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = TSettings::NewDeviceID();
    ASSERT_EQ(id.size(), 36u);
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(MonitorSettings, RefreshSliderOpeningTable) {
  const struct {
    int stored, slider;
    bool runChange;
  } cases[] = {{5, 5, true},  {500, 300, true}, {300, 300, true}, {3, 3, true},
               {2, 2, false}, {0, 2, false},    {-7, 2, false}};
  for (const auto& c : cases) {
    TRefreshSliderOpening o = OpenRefreshSlider(c.stored);
    EXPECT_EQ(o.SliderValue, c.slider) << c.stored;
    EXPECT_EQ(o.RunChange, c.runChange) << c.stored;
  }
  EXPECT_EQ(RefreshIntervalLabel(5), "Job refresh interval: 5 seconds");
}

TEST(MonitorSettings, WindowPlaceIsRestoredOnceAndWrittenOnlyWhenTheWindowMovesElsewhere) {
  test::TTempDir dir;
  const std::string path = MonitorIniPath(dir.Str());
  TSettings s(path);
  const auto settings = [&]() -> TSettings& { return s; };
  std::vector<TWindowPoint> moves;
  const auto moveTo = [&](TWindowPoint p) { moves.push_back(p); };

  // Nothing stored: the window is not moved (it stays where the system put it), and nothing is
  // written, not even by arriving.
  TMonitorWindowPlace first;
  first.Moved(settings, {5, 6});
  EXPECT_FALSE(fs::exists(path)) << "a move before the window is restored is not saved";
  first.Restore(settings, {30, 40}, moveTo);
  EXPECT_TRUE(first.Loaded());
  EXPECT_TRUE(moves.empty()) << "a window moved at its first showing is pinned there instead of placed";
  first.Moved(settings, {30, 40});
  EXPECT_FALSE(fs::exists(path));
  first.Moved(settings, {700, 300});
  EXPECT_EQ(Slurp(path), "[Monitor]\r\nTop=300\r\nLeft=700\r\n");

  // The next start goes to the stored place and does not write it back.
  fs::remove(path);
  std::ofstream(path, std::ios::binary) << "[Monitor]\r\nTop=300\r\nLeft=700\r\n";
  TMonitorWindowPlace again;
  again.Restore(settings, {30, 40}, moveTo);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], (TWindowPoint{700, 300}));
  fs::remove(path);
  again.Moved(settings, {700, 300});
  EXPECT_FALSE(fs::exists(path));

  // Only one value stored: the other is the current one.
  std::ofstream(path, std::ios::binary) << "[Monitor]\r\nTop=300\r\n";
  TMonitorWindowPlace half;
  half.Restore(settings, {30, 40}, moveTo);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[1], (TWindowPoint{30, 300}));
  fs::remove(path);

  // Settings that cannot be had: the window goes on and its moves are saved once they can be.
  TMonitorWindowPlace failing;
  bool available = false;
  const auto flaky = [&]() -> TSettings& {
    if (!available) throw EIniFileException("Unable to write to " + path);
    return s;
  };
  EXPECT_THROW(failing.Restore(flaky, {30, 40}, moveTo), EIniFileException);
  EXPECT_TRUE(failing.Loaded());
  available = true;
  failing.Moved(flaky, {8, 9});
  EXPECT_EQ(Slurp(path), "[Monitor]\r\nTop=9\r\nLeft=8\r\n");
}

TEST(MonitorSettings, ChangedRefreshIntervalIsWrittenBeforeTheTimerFollows) {
  test::TTempDir dir;
  TSettings s(MonitorIniPath(dir.Str()), [] { return std::string(kNewID); });
  s.LoadSettings();
  int timer = 0;
  ChangeRefreshInterval(s, 17, [&](int seconds) { timer = seconds; });
  EXPECT_EQ(timer, 17);
  EXPECT_NE(Slurp(s.IniPath()).find("RefreshInterval=17\r\n"), std::string::npos);

  TSettings unwritable((dir.Path() / "missing-folder" / kMonitorSettingsFileName).string());
  EXPECT_THROW(ChangeRefreshInterval(unwritable, 9, [&](int seconds) { timer = seconds; }), EIniFileException);
  EXPECT_EQ(timer, 17) << "the timer keeps its interval when the file refuses the new one";
}

TEST(MonitorSettings, JobAlertSwitchesAreWrittenAtOnce) {
  test::TTempDir dir;
  TSettings s(MonitorIniPath(dir.Str()), [] { return std::string(kNewID); });
  s.LoadSettings();
  ChangeJobAlerts(s, false, true);
  EXPECT_NE(Slurp(s.IniPath()).find("JobNotifications=0\r\nJobSound=1\r\n"), std::string::npos) << Slurp(s.IniPath());
  TSettings again(s.IniPath());
  again.LoadSettings();
  EXPECT_FALSE(again.JobNotifications());
  EXPECT_TRUE(again.JobSound());

  TSettings unwritable((dir.Path() / "missing-folder" / kMonitorSettingsFileName).string());
  EXPECT_THROW(ChangeJobAlerts(unwritable, true, false), EIniFileException);
  EXPECT_FALSE(unwritable.JobSound()) << "the value in memory keeps its new state";
}
