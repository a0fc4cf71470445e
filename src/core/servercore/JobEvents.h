#pragma once
// The job events of the server: the capture's looks turned into the job's state (TJobTracker), and
// each event told everywhere it is wanted: a line in the activity log and in the Diagnostics log,
// the listeners (the pendant's pages), the job history (an ended job) and the webhook: a POST of
// JSON to Settings "JobEventsURL" when it is set.
//
// The webhook runs on a worker of its own (TJobEventsThread): each event is POSTed with a time-out
// of PostTimeoutMs and, when not delivered, tried again Retries times after growing pauses
// (FirstRetryPauseMs, doubled each time). A failure is said once in the Diagnostics log, and again
// only after a delivery has worked since.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/capture/JobState.h"
#include "core/platform/Clock.h"
#include "core/platform/HttpPost.h"
#include "core/serverbase/RunningValues.h"
#include "core/servercore/ActivityLog.h"
#include "core/servercore/JobEventsThreadClass.h"
#include "core/servercore/JobHistory.h"

namespace vantrel {

struct TJobEventsRoles {
  IClock* Clock = nullptr;
  IHttpPost* Http = nullptr;  // null: no webhook
  TRunningValues* Running = nullptr;
  std::shared_ptr<TActivityLog> Activity;
  std::function<void(const std::string&)> Log;  // a Diagnostics line; may be empty
  std::function<std::string()> ServerName;
  std::string HistoryPath;
};

class TJobEvents {
 public:
  static constexpr int PostTimeoutMs = 5000;
  static constexpr int Retries = 3;
  static constexpr int64_t FirstRetryPauseMs = 1000;

  explicit TJobEvents(TJobEventsRoles roles);
  ~TJobEvents();
  TJobEvents(const TJobEvents&) = delete;
  TJobEvents& operator=(const TJobEvents&) = delete;

  // One look of the capture (TJobProgressCapture::SetOnLook); never waits.
  void Look(bool found, const std::string& crc);

  TJobSnapshot Snapshot() { return FTracker.Snapshot(); }
  std::vector<TJobRecord> History() const { return FHistory.Jobs(); }
  // The answer of GetJobState (JSON): state, since, for (seconds), start, elapsed (seconds since
  // the start), lastStart, lastEnd,
  // lastDuration and lastStill (seconds); times local, ISO 8601; null where there is none.
  std::string StateJson();

  // The pendant's job message: {"job":<StateJson>,"jobs":[{"start","end","duration","still"}]},
  // the last PendantJobs jobs that ended, newest first (the one just ended included before the
  // history's file has it).
  static constexpr size_t PendantJobs = 5;
  std::string PendantMessage();

  // Hears every event (on the thread of the look); must not block. Add before the capture starts.
  using TListener = std::function<void(const TJobEvent&)>;
  void AddListener(TListener listener);

  // Properties' "Send test": one test event to url on the worker; done gets whether it was
  // delivered and a line saying so (on the worker).
  void SendTest(const std::string& url, std::function<void(bool delivered, const std::string& text)> done);
  // Waits until the worker has nothing left to do (tests, benchmarks).
  bool WaitIdle(int64_t boundMs) { return FWorker.WaitIdle(boundMs); }

  static std::string EventJson(const TJobEvent& e, const std::string& server);
  static std::string StateJson(const TJobSnapshot& s);
  static std::string DiagnosticsLine(const TJobEvent& e);

 private:
  void Tell(const TJobEvent& e);
  THttpPostResult Deliver(const std::string& url, const std::string& body);  // worker

  TJobEventsRoles FRoles;
  TJobTracker FTracker;
  TJobHistory FHistory;
  std::mutex FLock;
  std::vector<TListener> FListeners;
  std::atomic<bool> FFailureTold{false};
  TJobEventsThread FWorker;  // last: ends first
};

}  // namespace vantrel
