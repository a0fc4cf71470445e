#include "core/serverbase/DiagnosticsLog.h"

#include <cstdio>

namespace vantrel {

TDiagnosticsLog::TDiagnosticsLog(IClock& clock, std::function<void()> notify)
    : FClock(clock), FNotify(std::move(notify)) {}

std::string TDiagnosticsLog::FormatLine(const TLocalTime& t, const std::string& msg, char sep) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%02d %02d%c%02d%c%02d: ", t.Day % 100, t.Month % 100, t.Year % 100,
                t.Hour % 100, sep, t.Minute % 100, sep, t.Second % 100);
  return buf + msg;
}

void TDiagnosticsLog::AddCommandMessage(const std::string& msg) {
  {
    std::lock_guard<std::mutex> g(FLock);
    slCommands.push_front(FormatLine(FClock.LocalTime(), msg));
  }
  if (FNotify) FNotify();
}

void TDiagnosticsLog::AddTetherMessage(const std::string& msg) { AddCommandMessage(msg); }

bool TDiagnosticsLog::MovePending() {
  std::lock_guard<std::mutex> g(FLock);
  bool changed = !slCommands.empty();
  for (auto it = slCommands.rbegin(); it != slCommands.rend(); ++it) FVisible.push_front(*it);
  slCommands.clear();
  if (FVisible.size() > MaxLines) {
    FVisible.resize(KeptLines);
    changed = true;
  }
  return changed;
}

std::vector<std::string> TDiagnosticsLog::Lines() const {
  std::lock_guard<std::mutex> g(FLock);
  return {FVisible.begin(), FVisible.end()};
}

std::vector<std::string> TDiagnosticsLog::PendingLines() const {
  std::lock_guard<std::mutex> g(FLock);
  return {slCommands.begin(), slCommands.end()};
}

}  // namespace vantrel
