#include "core/monitor/MonitorWindowPlace.h"

#include <limits>

#include "core/base/IniKeys.h"
#include "core/monitor/MonitorSettingsSchema.h"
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
  const int top = ReadValue(ini, MonitorIni::WindowTop, kNone);
  const int left = ReadValue(ini, MonitorIni::WindowLeft, kNone);
  FSaved = {left == kNone ? current.X : left, top == kNone ? current.Y : top};
  // Nothing stored (the first start): the window asks for no place, so the system's stays.
  if (top != kNone || left != kNone) moveTo(FSaved);
}

void TMonitorWindowPlace::Moved(const TSettingsSource& settings, TWindowPoint now) {
  if (!FLoaded || now == FSaved) return;
  FSaved = now;
  TIniFile ini = settings().Ini();
  WriteValue(ini, MonitorIni::WindowTop, now.Y);
  WriteValue(ini, MonitorIni::WindowLeft, now.X);
}

}  // namespace vantrel
