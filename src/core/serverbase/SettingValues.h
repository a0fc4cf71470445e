#pragma once
// A value for every server setting (ServerIni::Rows): read and written by typed key in code, by row
// in the generic loading, saving and the Properties dialog.
#include <string>
#include <variant>
#include <vector>

#include "core/serverbase/SettingsSchema.h"

namespace vantrel {

class TIniFile;

// A row's value: int for Int rows, bool for Bool rows, text for Text rows.
using TSettingValue = std::variant<int, bool, std::string>;

class TSettingValues {
 public:
  TSettingValues();  // every row's default

  int Get(const TIntSetting& s) const { return std::get<int>(FValues[s.Row]); }
  bool Get(const TBoolSetting& s) const { return std::get<bool>(FValues[s.Row]); }
  const std::string& Get(const TTextSetting& s) const { return std::get<std::string>(FValues[s.Row]); }
  void Set(const TIntSetting& s, int v) { FValues[s.Row] = v; }
  void Set(const TBoolSetting& s, bool v) { FValues[s.Row] = v; }
  void Set(const TTextSetting& s, const std::string& v) { FValues[s.Row] = v; }

  const TSettingValue& At(int row) const { return FValues[row]; }
  // A value of the row's type; another one is ignored.
  void SetAt(int row, const TSettingValue& v);

 private:
  std::vector<TSettingValue> FValues;
};

// A row's default.
TSettingValue DefaultValue(const TSettingRow& row);
// A row from the file: a missing key, or an Int below the row's least, reads as the default.
TSettingValue ReadSetting(const TIniFile& ini, const TSettingRow& row);
void WriteSetting(TIniFile& ini, const TSettingRow& row, const TSettingValue& v);
// Every row from the file.
TSettingValues LoadSettings(const TIniFile& ini);

}  // namespace vantrel
