#include "core/serverbase/RunningValues.h"

#include "core/base/IniFile.h"
#include "core/serverbase/VantrelConsts.h"

namespace vantrel {

std::string TRunningValues::KeyPadClassName() const {
  std::lock_guard<std::mutex> g(FLock);
  return FKeyPadClassName;
}

std::string TRunningValues::KeyPadWindowText() const {
  std::lock_guard<std::mutex> g(FLock);
  return FKeyPadWindowText;
}

void TRunningValues::SetKeyPadInfo(const std::string& className, const std::string& windowText) {
  std::lock_guard<std::mutex> g(FLock);
  FKeyPadClassName = className;
  FKeyPadWindowText = windowText;
}

void TRunningValues::LoadFrom(const TIniFile& ini) {
  SetKeyPadInfo(ini.ReadString("KeyPadInfo", "Class Name", DefaultKeyPadClassName),
                ini.ReadString("KeyPadInfo", "Window Text", DefaultKeyPadWindowText));
  SetSwapXY(ini.ReadBool("Settings", "Swap XY", false));
  SetBroadcastProgress(ini.ReadBool("Settings", "BroadcastProgress", true));
  int hold = ini.ReadInteger("Settings", "JogHoldSeconds", DefaultJogHoldSeconds);
  SetJogHoldSeconds(hold < 0 ? DefaultJogHoldSeconds : hold);
}

}  // namespace vantrel
