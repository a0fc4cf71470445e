#include "core/capture/JobState.h"

#include <cstdio>

namespace vantrel {

const char* JobStateName(TJobState s) {
  switch (s) {
    case TJobState::None: return "none";
    case TJobState::Running: return "running";
    case TJobState::Still: return "still";
    case TJobState::Ended: return "ended";
  }
  return "none";
}

const char* JobEventName(TJobEventKind k) {
  switch (k) {
    case TJobEventKind::Started: return "started";
    case TJobEventKind::Still: return "still";
    case TJobEventKind::Moving: return "moving";
    case TJobEventKind::Ended: return "ended";
  }
  return "started";
}

TJobTracker::TJobTracker(IClock& clock, std::function<int()> stillSeconds)
    : FClock(clock), FStillSeconds(std::move(stillSeconds)), FSinceMs(clock.NowMs()), FSince(clock.LocalTime()) {}

void TJobTracker::Enter(TJobState s, int64_t sinceMs, const TLocalTime& since) {
  FState = s;
  FSinceMs = sinceMs;
  FSince = since;
}

int64_t TJobTracker::StillSoFar(int64_t nowMs) const {
  return FStillMs + (FState == TJobState::Still ? nowMs - FChangedMs : 0);
}

TJobEvent TJobTracker::MakeEvent(TJobEventKind kind, int64_t nowMs, const TLocalTime& at) const {
  TJobEvent e;
  e.Kind = kind;
  e.State = FState;
  e.At = at;
  e.Start = FStart;
  e.DurationMs = nowMs - FStartMs;
  e.StillMs = StillSoFar(nowMs);
  return e;
}

std::optional<TJobEvent> TJobTracker::Look(bool found, const std::string& crc) {
  const int64_t now = FClock.NowMs();
  const TLocalTime at = FClock.LocalTime();
  std::lock_guard<std::mutex> g(FLock);
  const bool inJob = FState == TJobState::Running || FState == TJobState::Still;
  if (!found) {
    if (!inJob) {
      FCrc.clear();  // a window that appears later starts from its own first picture
      return std::nullopt;
    }
    if (FMissing++ == 0) {
      FMissingSinceMs = now;
      FMissingSince = at;
    }
    if (FMissing < EndLooks) return std::nullopt;
    // Ended when it was first missed.
    TJobRecord job{FStart, FMissingSince, FMissingSinceMs - FStartMs, StillSoFar(FMissingSinceMs)};
    FLast = job;
    FCrc.clear();
    FMissing = 0;
    Enter(TJobState::Ended, FMissingSinceMs, FMissingSince);
    TJobEvent e = MakeEvent(TJobEventKind::Ended, FMissingSinceMs, at);
    e.End = job.End;
    e.DurationMs = job.DurationMs;
    e.StillMs = job.StillMs;
    return e;
  }
  FMissing = 0;
  const bool changed = !FCrc.empty() && crc != FCrc;
  FCrc = crc;
  if (!inJob) {
    if (!changed) return std::nullopt;
    FStartMs = now;
    FStart = at;
    FStillMs = 0;
    FChangedMs = now;
    FChangedAt = at;
    Enter(TJobState::Running, now, at);
    return MakeEvent(TJobEventKind::Started, now, at);
  }
  if (FState == TJobState::Still) {
    if (!changed) return std::nullopt;
    FStillMs += now - FChangedMs;
    FChangedMs = now;
    FChangedAt = at;
    Enter(TJobState::Running, now, at);
    return MakeEvent(TJobEventKind::Moving, now, at);
  }
  if (changed) {
    FChangedMs = now;
    FChangedAt = at;
    return std::nullopt;
  }
  const int stillSeconds = FStillSeconds ? FStillSeconds() : 120;
  if (now - FChangedMs < int64_t(stillSeconds) * 1000) return std::nullopt;
  Enter(TJobState::Still, FChangedMs, FChangedAt);
  return MakeEvent(TJobEventKind::Still, now, at);
}

TJobSnapshot TJobTracker::Snapshot() {
  const int64_t now = FClock.NowMs();
  std::lock_guard<std::mutex> g(FLock);
  TJobSnapshot s;
  s.State = FState;
  s.Since = FSince;
  s.ForMs = now - FSinceMs;
  if (FState == TJobState::Running || FState == TJobState::Still) {
    s.Start = FStart;
    s.ElapsedMs = now - FStartMs;
  }
  s.Last = FLast;
  return s;
}

std::string JobTimeText(const TLocalTime& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.Year % 10000, t.Month % 100, t.Day % 100,
                t.Hour % 100, t.Minute % 100, t.Second % 100);
  return buf;
}

}  // namespace vantrel
