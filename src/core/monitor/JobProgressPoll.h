#pragma once
// Job progress polling: the rules of the poll timer's tick, the fetch a worker runs, and the
// completion on the main thread. At most one fetch is outstanding; the checksum of the last picture
// received is remembered for the whole run (never reset, not even when the address changes) and
// sent with every fetch, so the server answers with an empty result while the picture is unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/monitor/MonitorConnection.h"

namespace vantrel {

class TSettings;

inline constexpr int kInitialPollIntervalMs = 2000;

// What a fetch takes with it when it starts.
struct TJobProgressRequest {
  std::string IP;
  int Port = 0;
  std::string DeviceID;
  std::string CRC;  // the remembered checksum at the tick
};

// What a fetch brings back. MS is empty unless a non-empty picture arrived.
struct TJobProgressResult {
  std::vector<uint8_t> MS;
  std::string CRC;
};

// The fetch, on the worker's thread: a private module pointed at the request's server, one
// GetJobProgress call, the module released. Every failure is silent (an empty result).
TJobProgressResult FetchJobProgress(const TMonitorConnectionFactory& factory, const TJobProgressRequest& request);

class TJobProgressPoll {
 public:
  // The tick: nothing when a fetch is outstanding, no address is stored or the shared module is
  // gone; otherwise re-points the shared module when it points elsewhere (CheckConnection), marks
  // a fetch as outstanding and returns what the new fetch needs.
  std::optional<TJobProgressRequest> Tick(const TSettings& settings, IMonitorConnection* shared);

  // The completion, on the main thread: remembers the checksum that came with a non-empty picture
  // and ends the outstanding fetch. Returns true when the result holds a picture to show.
  bool Complete(const TJobProgressResult& result);

  bool Fetching() const { return FFetching; }
  const std::string& RememberedCRC() const { return FCRC; }

 private:
  bool FFetching = false;
  std::string FCRC;
};

// Poll timer interval for a refresh interval in seconds.
inline int PollIntervalMs(int seconds) { return seconds * 1000; }

}  // namespace vantrel
