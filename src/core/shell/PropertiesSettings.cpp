#include "core/shell/PropertiesSettings.h"

#include "core/base/Exceptions.h"
#include "core/base/IniFile.h"
#include "core/base/Text.h"
#include "core/serverbase/RunningValues.h"
#include "core/serverbase/SettingsSchema.h"
#include "core/shell/WindowFinder.h"

namespace vantrel {

std::vector<int> PropertiesRows() {
  std::vector<int> rows;
  for (int i = 0; i < ServerIni::SettingRowCount; ++i)
    if (ServerIni::Rows[i].Control != TSettingControl::None) rows.push_back(i);
  return rows;
}

TPropertiesValues LoadProperties(const TIniFile& ini) { return LoadSettings(ini); }

void SaveProperties(TIniFile& ini, const TPropertiesValues& v, TRunningValues& running,
                    const TSetStartWithWindows& setStartWithWindows) {
  setStartWithWindows(v.Get(ServerIni::StartWithWindows));
  for (int i : PropertiesRows()) {
    const TSettingRow& row = ServerIni::Rows[i];
    TSettingValue value = v.At(i);
    if (row.Control == TSettingControl::TextBox) {
      std::string text = Trim(std::get<std::string>(value));
      if (text.empty()) ini.DeleteKey(row.Key.Section, row.Key.Name);
      else WriteSetting(ini, row, text);
      value = text;
    } else {
      WriteSetting(ini, row, value);
    }
    running.SetAt(i, value);
  }
}

TApplyPortResult ApplyPort(int port, IRemoteHosting* current, const std::function<IRemoteHosting*()>& recreate) {
  if (current && current->Port() == port) return TApplyPortResult::Unchanged;
  if (current && current->IsStarted()) {
    try {
      current->Stop();
    } catch (...) {
      // The old service is replaced anyway.
    }
  }
  IRemoteHosting* fresh = recreate();
  fresh->SetPort(port);
  fresh->Start();
  return TApplyPortResult::Restarted;
}

void SaveKeyPadInfo(TIniFile& ini, TRunningValues& running, const std::string& className, const std::string& windowText,
                    bool startWithWindows, const TSetStartWithWindows& setStartWithWindows) {
  if (!IsStorableWindowText(className) || !IsStorableWindowText(windowText))
    throw Exception(UnstorableWindowTextMessage);
  setStartWithWindows(startWithWindows);
  running.Set(ServerIni::KeyPadClassName, className);
  running.Set(ServerIni::KeyPadWindowText, windowText);
  WriteValue(ini, ServerIni::KeyPadClassName, className);
  WriteValue(ini, ServerIni::KeyPadWindowText, windowText);
}

std::vector<std::string> AddressLines(const std::vector<std::string>& addresses, int port) {
  std::vector<std::string> lines;
  for (const auto& a : addresses) lines.push_back(a + "  (port " + std::to_string(port) + ")");
  return lines;
}

}  // namespace vantrel
