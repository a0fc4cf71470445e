// The running settings values: their defaults, what a settings file gives them, and the rules of
// the numbers that read as their default.
#include "core/serverbase/RunningValues.h"

#include <gtest/gtest.h>

#include "core/base/IniFile.h"
#include "core/serverbase/SettingsSchema.h"
#include "unit/TempDir.h"

using namespace vantrel;

TEST(RunningValues, DefaultsWithoutAFileAndValuesFromOne) {
  test::TTempDir dir;
  TRunningValues v;
  EXPECT_EQ(v.Get(ServerIni::KeyPadClassName), "ThunderRT6FormDC");  // the defaults until loaded
  EXPECT_TRUE(v.Get(ServerIni::BroadcastProgress));
  v.LoadFrom(TIniFile(dir.File("none.ini")));
  EXPECT_EQ(v.Get(ServerIni::KeyPadClassName), "ThunderRT6FormDC");
  EXPECT_EQ(v.Get(ServerIni::KeyPadWindowText), "KeyPad");
  EXPECT_FALSE(v.Get(ServerIni::SwapXY));
  EXPECT_TRUE(v.Get(ServerIni::BroadcastProgress));
  TIniFile ini(dir.File("s.ini"));
  WriteValue(ini, ServerIni::KeyPadClassName, "TKeyPadForm");
  WriteValue(ini, ServerIni::KeyPadWindowText, "Pad");
  WriteValue(ini, ServerIni::SwapXY, true);
  WriteValue(ini, ServerIni::BroadcastProgress, false);
  v.LoadFrom(ini);
  EXPECT_EQ(v.Get(ServerIni::KeyPadClassName), "TKeyPadForm");
  EXPECT_EQ(v.Get(ServerIni::KeyPadWindowText), "Pad");
  EXPECT_TRUE(v.Get(ServerIni::SwapXY));
  EXPECT_FALSE(v.Get(ServerIni::BroadcastProgress));
}

TEST(RunningValues, JogHoldSecondsWithItsDefaultAndNoLimit) {
  test::TTempDir dir;
  const struct {
    const char* Written;
    int Read;
  } cases[] = {
      {nullptr, 5}, {"12", 12}, {"0", 0}, {"-3", 5}, {"soon", 5}, {"", 5},
  };
  for (const auto& c : cases) {
    TIniFile ini(dir.File("hold.ini"));
    const TIntKey& hold = ServerIni::JogHoldSeconds;
    ini.DeleteKey(hold.Section, hold.Name);
    if (c.Written) ini.WriteString(hold.Section, hold.Name, c.Written);
    TRunningValues v;
    v.Set(ServerIni::JogHoldSeconds, 99);
    v.LoadFrom(ini);
    EXPECT_EQ(v.Get(ServerIni::JogHoldSeconds), c.Read) << (c.Written ? c.Written : "(missing)");
  }
}
