#pragma once
// The Diagnostics log model: lines arrive from any thread into a pending list under a lock, newest
// first; the user-interface thread moves them into the visible list (newest on top) and trims it.
// The window (Windows or simulated) only shows Lines().
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/platform/Clock.h"

namespace vantrel {

class TDiagnosticsLog {
 public:
  static constexpr size_t MaxLines = 200;   // an update that leaves more than this ...
  static constexpr size_t KeptLines = 101;  // ... cuts the list back to the newest 101

  // notify runs after every queued line, on the calling thread, without the lock held (the window
  // posts itself its "move pending lines" message there).
  TDiagnosticsLog(IClock& clock, std::function<void()> notify = {});

  void AddCommandMessage(const std::string& msg);
  void AddTetherMessage(const std::string& msg);

  // User-interface thread: moves the pending lines into the visible list and trims it.
  // Returns true when the visible list changed.
  bool MovePending();

  std::vector<std::string> Lines() const;         // visible list, newest first
  std::vector<std::string> PendingLines() const;  // not yet moved, newest first

  // "dd-mm-yy hh:nn:ss: msg"
  static std::string FormatLine(const TLocalTime& t, const std::string& msg, char timeSeparator = ':');

 private:
  IClock& FClock;
  std::function<void()> FNotify;
  mutable std::mutex FLock;
  std::deque<std::string> slCommands;  // pending, newest first
  std::deque<std::string> FVisible;    // newest first
};

}  // namespace vantrel
