#include "core/shell/PropertiesSettings.h"

#include "core/base/Exceptions.h"
#include "core/base/IniFile.h"
#include "core/serverbase/RunningValues.h"
#include "core/serverbase/VantrelConsts.h"
#include "core/shell/WindowFinder.h"

namespace vantrel {

TPropertiesValues LoadProperties(const TIniFile& ini) {
  TPropertiesValues v;
  v.Port = ini.ReadInteger("Settings", "V2IP", DefaultTcpPort);
  v.StartWithWindows = ini.ReadBool("Settings", "Start with Windows", true);
  v.BroadcastProgress = ini.ReadBool("Settings", "BroadcastProgress", true);
  v.SwapXY = ini.ReadBool("Settings", "Swap XY", false);
  return v;
}

void SaveProperties(TIniFile& ini, const TPropertiesValues& v, TRunningValues& running,
                    const TSetStartWithWindows& setStartWithWindows) {
  setStartWithWindows(v.StartWithWindows);
  ini.WriteInteger("Settings", "V2IP", v.Port);
  ini.WriteBool("Settings", "Start with Windows", v.StartWithWindows);
  ini.WriteBool("Settings", "Swap XY", v.SwapXY);
  running.SetSwapXY(v.SwapXY);
  ini.WriteBool("Settings", "BroadcastProgress", v.BroadcastProgress);
  running.SetBroadcastProgress(v.BroadcastProgress);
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
  ini.WriteString("KeyPadInfo", "Class Name", className);
  ini.WriteString("KeyPadInfo", "Window Text", windowText);
}

std::vector<std::string> AddressLines(const std::vector<std::string>& addresses, int port) {
  std::vector<std::string> lines;
  for (const auto& a : addresses) lines.push_back(a + "  (port " + std::to_string(port) + ")");
  return lines;
}

}  // namespace vantrel
