#include "core/monitor/MonitorWindowPlace.h"

#include "core/base/IniFile.h"
#include "core/monitor/SettingsClass.h"

namespace vantrel {

void TMonitorWindowPlace::Restore(const TSettingsSource& settings, TWindowPoint current,
                                  const std::function<void(TWindowPoint)>& moveTo) {
  // Loaded once the move is done, or at once when reading fails.
  struct TMarkLoaded {
    bool& Loaded;
    ~TMarkLoaded() { Loaded = true; }
  } mark{FLoaded};
  TIniFile ini = settings().Ini();
  const int top = ini.ReadInteger(kMonitorSection, "Top", current.Y);
  const int left = ini.ReadInteger(kMonitorSection, "Left", current.X);
  FSaved = {left, top};
  moveTo(FSaved);
}

void TMonitorWindowPlace::Moved(const TSettingsSource& settings, TWindowPoint now) {
  if (!FLoaded || now == FSaved) return;
  FSaved = now;
  TIniFile ini = settings().Ini();
  ini.WriteInteger(kMonitorSection, "Top", now.Y);
  ini.WriteInteger(kMonitorSection, "Left", now.X);
}

}  // namespace vantrel
