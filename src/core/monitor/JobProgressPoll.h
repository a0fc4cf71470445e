#pragma once
// Job progress polling: the rules of the poll timer's tick, the fetch a worker runs, and the
// completion on the main thread. At most one fetch is outstanding; the checksum of the last picture
// received is remembered for the whole run (never reset, not even when the address changes) and
// sent with every fetch, so the server answers with an empty result while the picture is unchanged.
#include <cstdint>
#include <exception>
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

// What a fetch brings back. MS is empty unless a non-empty picture arrived; Error holds the failure
// of a fetch that failed (with its class name), null otherwise.
struct TJobProgressResult {
  std::vector<uint8_t> MS;
  std::string CRC;
  std::exception_ptr Error;
  std::string ErrorClass;
};

// The fetch, on the worker's thread: a private module pointed at the request's server, one
// GetJobProgress call, the module released. A failure gives an empty result with its Error.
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

  // After Complete: the error of a fetch that could not reach a server which had answered before
  // at the same address and port (the server stopped, the network went away), or null. Failures
  // are otherwise silent: a refused device, a server that never answered, an address just changed.
  // The window hands it to its error handler, so the panel shows it for as long as the server stays
  // away and fades once fetches succeed again.
  std::exception_ptr LostServer() const { return FLostServer; }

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
};

// Whether an error class means that the server could not be reached or dropped the connection
// (as opposed to an error the server answered with).
bool IsServerUnreachable(const std::string& errorClass);

// Poll timer interval for a refresh interval in seconds.
inline int PollIntervalMs(int seconds) { return seconds * 1000; }

}  // namespace vantrel
