#pragma once
// Where the monitor's main window stands on the screen, kept in section Monitor (Top, Left) of the
// settings file: restored once when the window is first shown, then written at each move to another
// place.
#include <functional>

namespace vantrel {

class TSettings;

struct TWindowPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TWindowPoint& o) const { return X == o.X && Y == o.Y; }
  bool operator!=(const TWindowPoint& o) const { return !(*this == o); }
};

class TMonitorWindowPlace {
 public:
  // The program's settings, asked for only when the file is used (the first use loads them).
  using TSettingsSource = std::function<TSettings&()>;

  // Reads the stored place and moves the window there (moveTo); a value not stored is the current
  // one. With neither stored (the first start) the window is not moved at all, so it stays where
  // the system places new windows. The restored place counts as saved, so arriving there does not
  // write it back. Moves are saved from
  // now on, also when the settings or the file could not be read (the error reaches the caller).
  void Restore(const TSettingsSource& settings, TWindowPoint current, const std::function<void(TWindowPoint)>& moveTo);
  // The window stands at now: written when the place has been restored and now is another place
  // than the one last restored or written. Errors reach the caller.
  void Moved(const TSettingsSource& settings, TWindowPoint now);
  bool Loaded() const { return FLoaded; }

 private:
  bool FLoaded = false;
  TWindowPoint FSaved{-1000000, -1000000};
};

}  // namespace vantrel
