#include "core/monitor/MonitorWindowPlace.h"

#include <limits>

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
  constexpr int kNone = std::numeric_limits<int>::min();
  const int top = ini.ReadInteger(kMonitorSection, "Top", kNone);
  const int left = ini.ReadInteger(kMonitorSection, "Left", kNone);
  FSaved = {left == kNone ? current.X : left, top == kNone ? current.Y : top};
  // Nothing stored (the first start): the window asks for no place, so the system's stays.
  if (top != kNone || left != kNone) moveTo(FSaved);
}

void TMonitorWindowPlace::Moved(const TSettingsSource& settings, TWindowPoint now) {
  if (!FLoaded || now == FSaved) return;
  FSaved = now;
  TIniFile ini = settings().Ini();
  ini.WriteInteger(kMonitorSection, "Top", now.Y);
  ini.WriteInteger(kMonitorSection, "Left", now.X);
}

}  // namespace vantrel
