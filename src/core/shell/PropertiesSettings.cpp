#include "core/shell/PropertiesSettings.h"

#include "core/base/Exceptions.h"
#include "core/base/IniFile.h"
#include "core/base/Text.h"
#include "core/serverbase/RunningValues.h"
#include "core/serverbase/SettingsSchema.h"
#include "core/shell/WindowFinder.h"

namespace vantrel {

TPropertiesValues LoadProperties(const TIniFile& ini) {
  TPropertiesValues v;
  v.Port = ReadValue(ini, ServerIni::Port);
  v.StartWithWindows = ReadValue(ini, ServerIni::StartWithWindows);
  v.BroadcastProgress = ReadValue(ini, ServerIni::BroadcastProgress);
  v.SwapXY = ReadValue(ini, ServerIni::SwapXY);
  v.JobEventsURL = ReadValue(ini, ServerIni::JobEventsURL);
  return v;
}

void SaveProperties(TIniFile& ini, const TPropertiesValues& v, TRunningValues& running,
                    const TSetStartWithWindows& setStartWithWindows) {
  setStartWithWindows(v.StartWithWindows);
  WriteValue(ini, ServerIni::Port, v.Port);
  WriteValue(ini, ServerIni::StartWithWindows, v.StartWithWindows);
  WriteValue(ini, ServerIni::SwapXY, v.SwapXY);
  running.SetSwapXY(v.SwapXY);
  WriteValue(ini, ServerIni::BroadcastProgress, v.BroadcastProgress);
  running.SetBroadcastProgress(v.BroadcastProgress);
  const std::string url = Trim(v.JobEventsURL);
  if (url.empty()) ini.DeleteKey(ServerIni::JobEventsURL.Section, ServerIni::JobEventsURL.Name);
  else WriteValue(ini, ServerIni::JobEventsURL, url);
  running.SetJobEventsURL(url);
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
  running.SetKeyPadInfo(className, windowText);
  WriteValue(ini, ServerIni::KeyPadClassName, className);
  WriteValue(ini, ServerIni::KeyPadWindowText, windowText);
}

std::vector<std::string> AddressLines(const std::vector<std::string>& addresses, int port) {
  std::vector<std::string> lines;
  for (const auto& a : addresses) lines.push_back(a + "  (port " + std::to_string(port) + ")");
  return lines;
}

}  // namespace vantrel
