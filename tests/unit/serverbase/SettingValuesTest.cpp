// Every settings row read and written the same way: its default without a key, a stored value read
// back, and the integers that read as the default.
#include "core/serverbase/SettingValues.h"

#include <gtest/gtest.h>

#include "core/base/IniFile.h"
#include "unit/TempDir.h"

using namespace vantrel;

namespace {

// A value of the row's type that is not its default.
TSettingValue OtherValue(const TSettingRow& row) {
  switch (row.Type) {
    case TSettingRow::Int: return row.IntDefault + 7;
    case TSettingRow::Bool: return row.IntDefault == 0;
    case TSettingRow::Text: break;
  }
  return std::string(row.TextDefault) + "-other";
}

}  // namespace

TEST(SettingValues, EveryRowReadsItsDefaultWithoutAKeyAndAStoredValueBack) {
  test::TTempDir dir;
  TIniFile ini(dir.File("s.ini"));
  TSettingValues defaults;
  for (int i = 0; i < ServerIni::SettingRowCount; ++i) {
    const TSettingRow& row = ServerIni::Rows[i];
    SCOPED_TRACE(row.Key.Name);
    EXPECT_EQ(defaults.At(i), DefaultValue(row));
    EXPECT_EQ(LoadSettings(ini).At(i), DefaultValue(row));
    WriteSetting(ini, row, OtherValue(row));
    EXPECT_EQ(LoadSettings(ini).At(i), OtherValue(row));
  }
}

TEST(SettingValues, TypedKeysReachTheirRows) {
  TSettingValues v;
  v.Set(ServerIni::Port, 4000);
  v.Set(ServerIni::SwapXY, true);
  v.Set(ServerIni::JobEventsURL, "https://hooks.example/job");
  EXPECT_EQ(v.At(ServerIni::PortRow), TSettingValue(4000));
  EXPECT_EQ(v.At(ServerIni::SwapXYRow), TSettingValue(true));
  EXPECT_EQ(v.Get(ServerIni::JobEventsURL), "https://hooks.example/job");
  v.SetAt(ServerIni::PortRow, std::string("not a port"));  // another type is ignored
  EXPECT_EQ(v.Get(ServerIni::Port), 4000);
}

TEST(SettingValues, IntegersBelowTheLeastReadAsTheDefault) {
  test::TTempDir dir;
  const struct {
    const TIntSetting& Key;
    const char* Written;
    int Read;
  } cases[] = {
      {ServerIni::JobStillSeconds, "1", 1},    {ServerIni::JobStillSeconds, "0", 120},
      {ServerIni::JobStillSeconds, "-4", 120}, {ServerIni::JogHoldSeconds, "0", 0},
      {ServerIni::JogHoldSeconds, "-1", 5},    {ServerIni::Port, "-330", -330},
  };
  for (const auto& c : cases) {
    TIniFile ini(dir.File("least.ini"));
    ini.WriteString(c.Key.Section, c.Key.Name, c.Written);
    EXPECT_EQ(LoadSettings(ini).Get(c.Key), c.Read) << c.Key.Name << "=" << c.Written;
  }
}
