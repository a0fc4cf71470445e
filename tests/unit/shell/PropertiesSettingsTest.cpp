// The Properties dialog's decisions: what is read and written, when the remote-method service is
// restarted, the start-up entry's texts and the address lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "core/base/Exceptions.h"
#include "core/base/IniFile.h"
#include "core/serverbase/RunningValues.h"
#include "core/serverbase/SettingsSchema.h"
#include "core/shell/PropertiesSettings.h"
#include "core/shell/StartupShortcut.h"
#include "core/shell/WindowFinder.h"
#include "unit/TempDir.h"

using namespace vantrel;

namespace {

// A hosting module that records what was done to it; Start fails on the ports in FailOn.
class TFakeHosting : public IRemoteHosting {
 public:
  explicit TFakeHosting(std::vector<int> failOn = {}) : FFailOn(std::move(failOn)) {}
  void SetPort(int port) override { FPort = port; }
  int Port() const override { return FPort; }
  void Start() override {
    for (int p : FFailOn)
      if (p == FPort) throw std::runtime_error("Could not bind socket");
    FStarted = true;
    ++Starts;
  }
  void Stop() override {
    ++Stops;
    FStarted = false;
    if (StopFails) throw std::runtime_error("stop failed");
  }
  bool IsStarted() const override { return FStarted; }
  int Starts = 0, Stops = 0;
  bool StopFails = false;

 private:
  std::vector<int> FFailOn;
  int FPort = 0;
  bool FStarted = false;
};

// The dialog's values for these settings, the others at their defaults.
TPropertiesValues Values(int port, bool startWithWindows, bool swapXY, bool broadcastProgress) {
  TPropertiesValues v;
  v.Set(ServerIni::Port, port);
  v.Set(ServerIni::StartWithWindows, startWithWindows);
  v.Set(ServerIni::SwapXY, swapXY);
  v.Set(ServerIni::BroadcastProgress, broadcastProgress);
  return v;
}

// The dialog's OK: SaveProperties, then ApplyPort against a server whose hosting can be replaced.
struct TServerFixture {
  test::TTempDir Dir;
  TIniFile Ini{Dir.File("VantrelProServer.ini")};
  TRunningValues Running;
  std::vector<int> FailOn;
  std::unique_ptr<TFakeHosting> Hosting;
  std::vector<std::unique_ptr<TFakeHosting>> Replaced;  // kept so tests can look at them
  int Recreated = 0;
  std::vector<bool> StartupCalls;

  TServerFixture(int port, std::vector<int> failOn) : FailOn(std::move(failOn)) {
    Hosting = std::make_unique<TFakeHosting>(FailOn);
    Hosting->SetPort(port);
    Hosting->Start();
  }
  TApplyPortResult Ok(const TPropertiesValues& v) {
    SaveProperties(Ini, v, Running, [this](bool on) { StartupCalls.push_back(on); });
    return ApplyPort(v.Get(ServerIni::Port), Hosting.get(), [this]() -> IRemoteHosting* {
      ++Recreated;
      Replaced.push_back(std::move(Hosting));
      Hosting = std::make_unique<TFakeHosting>(FailOn);
      return Hosting.get();
    });
  }
};

TEST(PropertiesSettings, NoSettingsFileGivesTheDefaultsAndOkWritesTheShownSettingsInOrder) {
  test::TTempDir dir;
  TIniFile ini(dir.File("VantrelProServer.ini"));
  TPropertiesValues v = LoadProperties(ini);
  EXPECT_EQ(v.Get(ServerIni::Port), 330);
  EXPECT_TRUE(v.Get(ServerIni::StartWithWindows));
  EXPECT_FALSE(v.Get(ServerIni::SwapXY));
  EXPECT_TRUE(v.Get(ServerIni::BroadcastProgress));

  TRunningValues running;
  bool fileExistedWhenShortcutMade = true;
  SaveProperties(ini, v, running, [&](bool on) {
    EXPECT_TRUE(on);
    fileExistedWhenShortcutMade = std::filesystem::exists(ini.FileName());
  });
  EXPECT_FALSE(fileExistedWhenShortcutMade);  // the start-up entry comes first
  // The stored form other versions read: these sections, keys and value forms, in this order.
  EXPECT_EQ(test::ReadAll(ini.FileName()),
            "[Settings]\r\nV2IP=330\r\nStart with Windows=1\r\nSwap XY=0\r\nBroadcastProgress=1\r\n");
}

// A row that names a control needs nothing else: the dialog makes its control from the row
// (PropertiesRows), OK stores it and sets its running value, the next opening shows it again.
TEST(PropertiesSettings, EveryRowWithAControlIsShownStoredAndRunningAtOnce) {
  std::vector<int> shown = PropertiesRows();
  for (int i = 0; i < ServerIni::SettingRowCount; ++i) {
    const TSettingRow& row = ServerIni::Rows[i];
    SCOPED_TRACE(row.Key.Name);
    const bool listed = std::find(shown.begin(), shown.end(), i) != shown.end();
    EXPECT_EQ(listed, row.Control != TSettingControl::None);
    if (!listed) continue;
    EXPECT_NE(std::string(row.Label), "");
    test::TTempDir dir;
    TIniFile ini(dir.File("s.ini"));
    TRunningValues running;
    TPropertiesValues v;
    TSettingValue other;
    switch (row.Type) {
      case TSettingRow::Int: other = row.IntDefault + 7; break;
      case TSettingRow::Bool: other = row.IntDefault == 0; break;
      case TSettingRow::Text: other = std::string(row.TextDefault) + "changed"; break;
    }
    v.SetAt(i, other);
    SaveProperties(ini, v, running, [](bool) {});
    EXPECT_EQ(LoadProperties(ini).At(i), other);
    EXPECT_EQ(running.At(i), other);
    EXPECT_NE(test::ReadAll(ini.FileName()).find(std::string(row.Key.Name) + "="), std::string::npos);
  }
}

TEST(PropertiesSettings, SaveSetsTheRunningFlagsAtOnce) {
  test::TTempDir dir;
  TIniFile ini(dir.File("s.ini"));
  TRunningValues running;
  const struct {
    bool swap, broadcast, startup;
  } cases[] = {{true, false, false}, {false, true, true}, {true, true, false}};
  for (auto c : cases) {
    std::vector<bool> calls;
    SaveProperties(ini, Values(4000, c.startup, c.swap, c.broadcast), running, [&](bool on) { calls.push_back(on); });
    EXPECT_EQ(running.Get(ServerIni::SwapXY), c.swap);
    EXPECT_EQ(running.Get(ServerIni::BroadcastProgress), c.broadcast);
    EXPECT_EQ(calls, std::vector<bool>{c.startup});
    TPropertiesValues back = LoadProperties(ini);
    EXPECT_EQ(back.Get(ServerIni::Port), 4000);
    EXPECT_EQ(back.Get(ServerIni::SwapXY), c.swap);
    EXPECT_EQ(back.Get(ServerIni::BroadcastProgress), c.broadcast);
    EXPECT_EQ(back.Get(ServerIni::StartWithWindows), c.startup);
  }
}

TEST(PropertiesSettings, JobEventsUrlIsStoredTrimmedAndRemovedWhenEmpty) {
  test::TTempDir dir;
  TIniFile ini(dir.File("s.ini"));
  TRunningValues running;
  TPropertiesValues v;
  v.Set(ServerIni::JobEventsURL, "  https://hooks.example/job?x=1 ");
  SaveProperties(ini, v, running, [](bool) {});
  EXPECT_EQ(LoadProperties(ini).Get(ServerIni::JobEventsURL), "https://hooks.example/job?x=1");
  EXPECT_EQ(running.Get(ServerIni::JobEventsURL), "https://hooks.example/job?x=1");
  v.Set(ServerIni::JobEventsURL, " ");
  SaveProperties(ini, v, running, [](bool) {});
  EXPECT_EQ(running.Get(ServerIni::JobEventsURL), "");
  EXPECT_EQ(test::ReadAll(ini.FileName()).find("JobEventsURL"), std::string::npos);
}

TEST(PropertiesSettings, OkMovesTheServiceOnlyWhenThePortChanges) {
  const struct {
    const char* name;
    int oldPort, newPort;
    std::vector<int> failOn;
    bool throws;
    TApplyPortResult result;
    int recreated;
    bool oldStopped, running;
  } cases[] = {
      {"unchanged port keeps the module and its connections",
       330,
       330,
       {},
       false,
       TApplyPortResult::Unchanged,
       0,
       false,
       true},
      {"changed port restarts on the new port", 330, 4330, {}, false, TApplyPortResult::Restarted, 1, true, true},
      {"failing port leaves the service stopped", 330, 4331, {4331}, true, TApplyPortResult::Restarted, 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TServerFixture s(c.oldPort, c.failOn);
    TFakeHosting* old = s.Hosting.get();
    bool threw = false;
    TApplyPortResult r = TApplyPortResult::Restarted;
    try {
      r = s.Ok(Values(c.newPort, true, false, true));
    } catch (const std::exception&) {
      threw = true;
    }
    int oldStops = old->Stops;
    EXPECT_EQ(threw, c.throws);
    if (!c.throws) EXPECT_EQ(r, c.result);
    EXPECT_EQ(s.Recreated, c.recreated);
    EXPECT_EQ(oldStops > 0, c.oldStopped);
    EXPECT_EQ(s.Hosting->IsStarted(), c.running);
    EXPECT_EQ(s.Hosting->Port(), c.newPort);
    EXPECT_EQ(ReadValue(s.Ini, ServerIni::Port), c.newPort);  // written in every case
  }
}

TEST(PropertiesSettings, AfterAFailedStartOkWithTheSamePortDoesNotRetry) {
  TServerFixture s(330, {4331});
  EXPECT_THROW(s.Ok(Values(4331, true, false, true)), std::runtime_error);
  EXPECT_FALSE(s.Hosting->IsStarted());
  EXPECT_EQ(s.Ok(Values(4331, true, false, true)), TApplyPortResult::Unchanged);
  EXPECT_EQ(s.Recreated, 1);
  EXPECT_FALSE(s.Hosting->IsStarted());
  // Another port starts it again.
  EXPECT_EQ(s.Ok(Values(4332, true, false, true)), TApplyPortResult::Restarted);
  EXPECT_TRUE(s.Hosting->IsStarted());
}

TEST(PropertiesSettings, AnErrorWhileStoppingTheOldServiceIsIgnored) {
  TServerFixture s(330, {});
  s.Hosting->StopFails = true;
  EXPECT_EQ(s.Ok(Values(331, true, false, true)), TApplyPortResult::Restarted);
  EXPECT_TRUE(s.Hosting->IsStarted());
  EXPECT_EQ(s.Hosting->Port(), 331);
}

TEST(PropertiesSettings, KeyPadIdentificationIsWrittenAndRunningAtOnce) {
  test::TTempDir dir;
  TIniFile ini(dir.File("s.ini"));
  TRunningValues running;
  for (bool startup : {true, false}) {
    std::vector<bool> calls;
    SaveKeyPadInfo(ini, running, "ThunderRT6FormDC", "KeyPad \xC3\xA9", startup, [&](bool on) { calls.push_back(on); });
    EXPECT_EQ(calls, std::vector<bool>{startup});
    EXPECT_EQ(running.Get(ServerIni::KeyPadClassName), "ThunderRT6FormDC");
    EXPECT_EQ(running.Get(ServerIni::KeyPadWindowText), "KeyPad \xC3\xA9");
    EXPECT_EQ(test::ReadAll(ini.FileName()),
              "[KeyPadInfo]\r\nClass Name=ThunderRT6FormDC\r\nWindow Text=KeyPad \xC3\xA9\r\n");
  }
}

// The identified KeyPad is stored only when its texts cannot break the settings file's lines; a
// refused one changes nothing: no shortcut step, no running value, no key.
TEST(PropertiesSettings, AKeyPadTitleWithLineBreaksIsRefusedAndNothingChanges) {
  test::TTempDir dir;
  TIniFile ini(dir.File("s.ini"));
  TRunningValues running;
  running.Set(ServerIni::KeyPadClassName, "ThunderRT6FormDC");
  running.Set(ServerIni::KeyPadWindowText, "KeyPad");
  const struct {
    const char* cls;
    const char* title;
  } cases[] = {{"ThunderRT6FormDC", "KeyPad\r\n[Devices]\r\nEVIL=EVIL"},
               {"Thunder\nRT6", "KeyPad"},
               {"ThunderRT6FormDC", "Key\x01Pad"}};
  for (const auto& c : cases) {
    std::vector<bool> calls;
    try {
      SaveKeyPadInfo(ini, running, c.cls, c.title, true, [&](bool on) { calls.push_back(on); });
      ADD_FAILURE() << "stored " << c.title;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), UnstorableWindowTextMessage);
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(running.Get(ServerIni::KeyPadWindowText), "KeyPad");
    EXPECT_EQ(running.Get(ServerIni::KeyPadClassName), "ThunderRT6FormDC");
    EXPECT_FALSE(std::filesystem::exists(dir.File("s.ini")));
  }
}

TEST(StartupShortcut, TextsOfTheLink) {
  const struct {
    std::vector<std::string> args;
    const char* text;
  } cases[] = {{{}, ""}, {{"diag"}, "diag "}, {{"-diag", "/x"}, "-diag /x "}, {{"a b"}, "\"a b\" "}, {{""}, "\"\" "}};
  for (const auto& c : cases) EXPECT_EQ(ShortcutArguments(c.args), c.text);

  auto spec = MakeShortcutSpec("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp",
                               StartupShortcutName, "C:\\Program Files\\Vantrel\\VantrelProServer.exe", {"diag"});
  EXPECT_EQ(spec.Path, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\Vantrel Pro Server.lnk");
  EXPECT_EQ(spec.Target, "C:\\Program Files\\Vantrel\\VantrelProServer.exe");
  EXPECT_EQ(spec.WorkingDirectory, "\"C:\\Program Files\\Vantrel\\\"");
  EXPECT_EQ(spec.Arguments, "diag ");
}

TEST(PropertiesSettings, AddressLinesCarryThePort) {
  EXPECT_EQ(AddressLines({"192.168.1.20", "10.0.0.5"}, 330),
            (std::vector<std::string>{"192.168.1.20  (port 330)", "10.0.0.5  (port 330)"}));
  EXPECT_TRUE(AddressLines({}, 330).empty());
}

}  // namespace
