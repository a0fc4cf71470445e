#pragma once
// Job progress polling: the rules of the poll timer's tick, the fetch a worker runs, and the
// completion on the main thread. At most one fetch is outstanding; the checksum of the last picture
// received is remembered for the whole run (never reset, not even when the address changes) and
// sent with every fetch, so the server answers with an empty result while the picture is unchanged.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/monitor/JobStrip.h"
#include "core/monitor/MonitorConnection.h"

namespace vantrel {

class TSettings;

inline constexpr int kInitialPollIntervalMs = 2000;

// A server that accepts connections but gives no answer (its machine hangs, its program is stuck, a
// link broke in the middle of a call): every wait of a fetch for an answer ends after the poll
// interval plus 5 s, never less than 5 s. The fetch then counts as failed, its connection is
// dropped, the error panel says "No answer from <address> for <n> s - trying to reconnect" until a
// fetch is answered again, and polling goes on.
inline constexpr int kAnswerGraceMs = 5000;
constexpr int AnswerBoundMs(int pollIntervalMs) { return std::max(kAnswerGraceMs, pollIntervalMs + kAnswerGraceMs); }

// What a fetch takes with it when it starts.
struct TJobProgressRequest {
  std::string IP;
  int Port = 0;
  std::string DeviceID;
  std::string CRC;  // the remembered checksum at the tick
  int AnswerTimeoutMs = AnswerBoundMs(kInitialPollIntervalMs);
  bool AskJobState = true;  // false once the server has shown that it lacks GetJobState
};

// What a fetch brings back. MS is empty unless a non-empty picture arrived; Error holds the failure
// of a fetch that failed (with its class name), null otherwise.
struct TJobProgressResult {
  std::vector<uint8_t> MS;
  std::string CRC;
  std::exception_ptr Error;
  std::string ErrorClass;
  std::string JobState;          // GetJobState's answer; empty when not asked or not answered
  bool JobStateLacking = false;  // the server answered GetJobState with an error: it lacks it
};

// The fetch, on the worker's thread: a private module pointed at the request's server, one
// GetJobProgress call and, when asked and the picture's call worked, one GetJobState call (a server
// that lacks it fails nothing; one that stops answering or drops the connection fails the fetch as
// the picture's call would), the module released. A failure gives an empty result with its Error; a wait
// for the server that ran out of time is EMonitorNoAnswer.
TJobProgressResult FetchJobProgress(const TMonitorConnectionFactory& factory, const TJobProgressRequest& request);

class TJobProgressPoll {
 public:
  // The tick: nothing when a fetch is outstanding, no address is stored or the shared module is
  // gone; otherwise re-points the shared module when it points elsewhere (CheckConnection), marks
  // a fetch as outstanding and returns what the new fetch needs.
  std::optional<TJobProgressRequest> Tick(const TSettings& settings, IMonitorConnection* shared);
  // Whether the fetches also ask GetJobState (off unless the window shows the job's line).
  void SetAskJobState(bool ask) { FAskJobState = ask; }
  // The poll timer's interval, which sets the fetches' answer bound (AnswerBoundMs).
  void SetInterval(int ms) { FIntervalMs = ms; }

  // The completion, on the main thread: remembers the checksum that came with a non-empty picture
  // and ends the outstanding fetch. Returns true when the result holds a picture to show.
  bool Complete(const TJobProgressResult& result);

  // After Complete: the error of a fetch that got no answer in time (EMonitorNoAnswer), or that
  // could not reach a server which had answered before at the same address and port (the server
  // stopped, the network went away), or null. Failures are otherwise silent (but for RefusedPicture): a refused device,
  // a server that never answered, an address just changed. The window hands it to its error handler and holds the panel
  // while the server stays away.
  std::exception_ptr LostServer() const { return FLostServer; }
  // After Complete: the error of a fetch that brought a picture larger than a progress window can be
  // (EMonitorPictureTooLarge), or null. The window hands it to its error handler; the picture is not
  // taken, so the next fetch asks again.
  std::exception_ptr RefusedPicture() const { return FRefusedPicture; }
  // After Complete: true when the fetch before had lost the server and this one had not: the
  // window lets its held panel fade now.
  bool Recovered() const { return FRecovered; }

  // After Complete: the job's line as the last answer of GetJobState said (empty State while none
  // came: a server that lacks the method shows no line), and the alert its change brings.
  const TJobStrip& JobStrip() const { return FStrip; }
  TJobAlert Alert() const { return FAlert; }

  bool Fetching() const { return FFetching; }
  const std::string& RememberedCRC() const { return FCRC; }

 private:
  bool FFetching = false;
  std::string FCRC;
  // The server of the outstanding fetch, and whether a fetch has succeeded there.
  std::string FFetchHost;
  int FFetchPort = 0;
  bool FReached = false;
  std::exception_ptr FLostServer;
  std::exception_ptr FRefusedPicture;
  bool FRecovered = false;
  int FIntervalMs = kInitialPollIntervalMs;
  bool FAskJobState = false;
  bool FJobStateLacking = false;  // at the server of FFetchHost and FFetchPort
  TJobStrip FStrip;
  TJobAlerts FAlerts;
  TJobAlert FAlert = TJobAlert::None;
};

// Whether an error class means that the server could not be reached or dropped the connection
// (as opposed to an error the server answered with).
bool IsServerUnreachable(const std::string& errorClass);

// Poll timer interval for a refresh interval in seconds.
inline int PollIntervalMs(int seconds) { return seconds * 1000; }

}  // namespace vantrel
