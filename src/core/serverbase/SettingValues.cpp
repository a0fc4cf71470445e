#include "core/serverbase/SettingValues.h"

#include "core/base/IniFile.h"

namespace vantrel {

TSettingValue DefaultValue(const TSettingRow& row) {
  switch (row.Type) {
    case TSettingRow::Int: return row.IntDefault;
    case TSettingRow::Bool: return row.IntDefault != 0;
    case TSettingRow::Text: break;
  }
  return std::string(row.TextDefault);
}

TSettingValues::TSettingValues() {
  for (const TSettingRow& row : ServerIni::Rows) FValues.push_back(DefaultValue(row));
}

void TSettingValues::SetAt(int row, const TSettingValue& v) {
  if (v.index() == FValues[row].index()) FValues[row] = v;
}

TSettingValue ReadSetting(const TIniFile& ini, const TSettingRow& row) {
  const TIniKey& k = row.Key;
  switch (row.Type) {
    case TSettingRow::Int: {
      int v = ini.ReadInteger(k.Section, k.Name, row.IntDefault);
      return v < row.Least ? row.IntDefault : v;
    }
    case TSettingRow::Bool: return ini.ReadBool(k.Section, k.Name, row.IntDefault != 0);
    case TSettingRow::Text: break;
  }
  return ini.ReadString(k.Section, k.Name, row.TextDefault);
}

void WriteSetting(TIniFile& ini, const TSettingRow& row, const TSettingValue& v) {
  const TIniKey& k = row.Key;
  if (const int* i = std::get_if<int>(&v)) ini.WriteInteger(k.Section, k.Name, *i);
  else if (const bool* b = std::get_if<bool>(&v)) ini.WriteBool(k.Section, k.Name, *b);
  else ini.WriteString(k.Section, k.Name, std::get<std::string>(v));
}

TSettingValues LoadSettings(const TIniFile& ini) {
  TSettingValues values;
  for (int i = 0; i < ServerIni::SettingRowCount; ++i) values.SetAt(i, ReadSetting(ini, ServerIni::Rows[i]));
  return values;
}

}  // namespace vantrel
