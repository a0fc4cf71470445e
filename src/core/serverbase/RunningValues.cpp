#include "core/serverbase/RunningValues.h"

#include "core/base/IniFile.h"
#include "core/serverbase/SettingsSchema.h"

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

std::string TRunningValues::JobEventsURL() const {
  std::lock_guard<std::mutex> g(FLock);
  return FJobEventsURL;
}

void TRunningValues::SetJobEventsURL(const std::string& url) {
  std::lock_guard<std::mutex> g(FLock);
  FJobEventsURL = url;
}

void TRunningValues::LoadFrom(const TIniFile& ini) {
  SetKeyPadInfo(ReadValue(ini, ServerIni::KeyPadClassName), ReadValue(ini, ServerIni::KeyPadWindowText));
  SetSwapXY(ReadValue(ini, ServerIni::SwapXY));
  SetBroadcastProgress(ReadValue(ini, ServerIni::BroadcastProgress));
  int hold = ReadValue(ini, ServerIni::JogHoldSeconds);
  SetJogHoldSeconds(hold < 0 ? ServerIni::JogHoldSeconds.Default : hold);
  int still = ReadValue(ini, ServerIni::JobStillSeconds);
  SetJobStillSeconds(still < 1 ? ServerIni::JobStillSeconds.Default : still);
  SetJobEventsURL(ReadValue(ini, ServerIni::JobEventsURL));
}

}  // namespace vantrel
