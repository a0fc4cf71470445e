#pragma once
// The line under the monitor's picture that says how the job goes, from the server's answer to
// GetJobState, and the alerts a change of it brings (ended, still).
//
//   running  "Running 0:42:10"               (time since the job started)
//   still    "Still for 3 min"               (time since the picture last changed)
//   ended    "Ended 14:32 after 1 h 12 min"  (the server's local time)
//   none     "No job"
//
// The answer comes from the network: one longer than MaxAnswerBytes, nested or unreadable gives an
// unknown state and an empty line.
#include <string>

namespace vantrel {

struct TJobStrip {
  std::string State;  // "none", "running", "still", "ended"; empty when unknown
  std::string Text;
};

TJobStrip ReadJobState(const std::string& json);

enum class TJobAlert { None, Ended, Still };

// Alerts on a change into ended or still, once per change. The first state a monitor sees is no
// change (a job that ended before the monitor started is no news); an unknown state changes nothing.
class TJobAlerts {
 public:
  TJobAlert Note(const TJobStrip& strip);

 private:
  std::string FLast;
};

// The notification's title and text for an alert.
std::string JobAlertTitle(TJobAlert alert);

}  // namespace vantrel
