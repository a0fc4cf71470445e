#pragma once
// The state of the control software's job, told from what the capture already sees at each look:
// whether the progress window was found and the checksum of its picture.
//
//   none     no job seen yet (no progress window, or one whose picture never changed)
//   running  found, and its picture changed within the still time (JobStillSeconds)
//   still    found, its picture unchanged for the still time: paused or stalled
//   ended    it was running or still, then missing for EndLooks looks in a row
//
// The events are the changes: started (the picture of a window found changes: a window that only
// appears, or stands unchanged, is no job), still, moving (changing again after still) and ended
// (with the job's duration and the time it stood still). Each event is given once. Looks while the
// KeyPad is open or the capture is off are not made, so they tell nothing.
//
// Any thread; the looks come from the capture's worker and user-interface threads, the snapshot is
// read by remote-method threads.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/base/Text.h"
#include "core/platform/Clock.h"

namespace vantrel {

enum class TJobState { None, Running, Still, Ended };
enum class TJobEventKind { Started, Still, Moving, Ended };

const char* JobStateName(TJobState s);      // "none", "running", "still", "ended"
const char* JobEventName(TJobEventKind k);  // "started", "still", "moving", "ended"

struct TJobEvent {
  TJobEventKind Kind = TJobEventKind::Started;
  TJobState State = TJobState::None;  // the state the event leads to
  TLocalTime At;                      // when it happened
  TLocalTime Start;                   // the job's start
  TLocalTime End;                     // ended only
  int64_t DurationMs = 0;             // ended: start to end; otherwise so far
  int64_t StillMs = 0;                // the time the job stood still so far
};

// A finished job.
struct TJobRecord {
  TLocalTime Start, End;
  int64_t DurationMs = 0;
  int64_t StillMs = 0;
};

struct TJobSnapshot {
  TJobState State = TJobState::None;
  TLocalTime Since;                 // when the state began (none: the server's start)
  int64_t ForMs = 0;                // how long ago
  std::optional<TLocalTime> Start;  // the current job's start (running, still)
  int64_t ElapsedMs = 0;            // since the current job's start
  std::optional<TJobRecord> Last;   // the last job that ended
};

class TJobTracker {
 public:
  static constexpr int EndLooks = 3;
  // stillSeconds: the still time, read at each look.
  TJobTracker(IClock& clock, std::function<int()> stillSeconds);

  // One look of the capture: found tells whether the progress window was found (and copied), crc
  // the checksum of its picture then. Returns the event the look leads to, if any.
  std::optional<TJobEvent> Look(bool found, const std::string& crc = {});

  TJobSnapshot Snapshot();

 private:
  TJobEvent MakeEvent(TJobEventKind kind, int64_t nowMs, const TLocalTime& at) const;
  int64_t StillSoFar(int64_t nowMs) const;
  void Enter(TJobState s, int64_t sinceMs, const TLocalTime& since);

  IClock& FClock;
  std::function<int()> FStillSeconds;
  std::mutex FLock;
  TJobState FState = TJobState::None;
  int64_t FSinceMs;
  TLocalTime FSince;
  std::string FCrc;        // the picture's checksum at the last look that found the window
  bool FSeen = false;      // the last look found the window
  int64_t FChangedMs = 0;  // when the picture last changed
  TLocalTime FChangedAt;
  int64_t FStartMs = 0;
  TLocalTime FStart;
  int64_t FStillMs = 0;  // still periods of the job that have ended
  int FMissing = 0;      // looks in a row without the window
  int64_t FMissingSinceMs = 0;
  TLocalTime FMissingSince;
  std::optional<TJobRecord> FLast;
};

// A local time as ISO 8601 without milliseconds: "2026-12-14T09:05:03".
std::string JobTimeText(const TLocalTime& t);

}  // namespace vantrel
