#pragma once
// The activity log: what happened on the server, kept in files in the settings folder so that it
// outlives the run (the Diagnostics window keeps a few lines in memory only). One line per event:
//
//   2026-12-14T09:05:03.250 command method=ZeroXY device=shop-tablet address=192.168.1.20:50112 kind=TCP
//
// the local time (ISO 8601, milliseconds), the event, then key=value facts. A value is written bare
// when it is made only of letters, digits and the characters ._:-/@+[] and otherwise in double
// quotes, where a double quote or backslash gets a backslash before it and every control
// character, invalid UTF-8 byte and line or direction mark is written as \xHH: no value from
// outside can start a line of its own or pass for another fact. A value longer than MaxValueBytes
// is cut there and marked by "..." after its closing quote; a fact without a value is left out.
//
// Events: start, exit, approved, refused, revoked, renamed, connected, disconnected, command,
// command-failed, released, lost (lines the writer had to drop, with their count), key-guard (the
// key guard process ended while the server ran: restarted=yes, or no when a new one could not be
// started), unapproved.
//
// Lines about callers that are not approved (a command or disconnection naming no approved device,
// every connection) are held to a budget per address (TActivityThrottle); beyond it they are
// counted, and each address's counts are written once a minute as one line, before the next line or
// at the exit:
//
//   2026-12-14T09:06:04.100 unapproved address=192.168.1.77 seconds=61 command=5210 command-failed=5210
//
// Lines go to a TActivityLogWriter: adding one never waits for the disk, and a log that cannot be
// written is told once through the report (the Diagnostics log).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/Clock.h"
#include "core/serverbase/ActivityLogWriter.h"
#include "core/servercore/ActivityThrottle.h"

namespace vantrel {

struct TDSConnectionEvent;
class TDSParams;

struct TActivityFact {
  const char* Key;
  std::string Value;
};

class TActivityLog {
 public:
  static constexpr const char* FileName = "Activity.log";
  static constexpr size_t MaxValueBytes = 200;
  // The bound of Flush at the server's exit.
  static constexpr int64_t ExitFlushMs = 1000;

  // folder: the settings folder, with its trailing separator.
  TActivityLog(IClock& clock, const std::string& folder, TActivityLogWriter::TLimits limits = {});

  void Add(const char* event, const std::vector<TActivityFact>& facts = {});
  // Whether a device ID is approved (lines about other callers are held to their budget); until it
  // is set, none is.
  void SetIsApproved(std::function<bool(const std::string& device)> isApproved);

  void Started(int port);
  void Exiting();
  void Answered(const std::string& device, bool approved);
  void Revoked(const std::string& device);
  void Renamed(const std::string& device, const std::string& name);
  void Connection(bool connected, const TDSConnectionEvent& e);
  // A command call as it starts (error null) or when it failed; address: the caller's.
  void Command(const TDSParams& p, const std::string& address, const std::string& kind, const char* error);
  // A held key released for a reason other than its client's own release ("hold limit", "link
  // ended", "revoked").
  void Released(const char* key, const char* reason);
  // The key guard ended while the server ran; started: a new one runs.
  void KeyGuardEnded(bool started);

  void SetReport(TActivityLogWriter::TReport report) { FWriter.SetReport(std::move(report)); }
  bool Flush(int64_t boundMs) { return FWriter.Flush(boundMs); }
  TActivityLogWriter& Writer() { return FWriter; }

  static std::string FormatTime(const TLocalTime& t);
  static std::string FormatLine(const TLocalTime& t, const char* event, const std::vector<TActivityFact>& facts);
  static std::string FormatValue(std::string_view value);

 private:
  // A line about a caller at address (with its port), held to the budget unless approved.
  void AddFromCaller(const std::string& address, bool approved, const char* event,
                     const std::vector<TActivityFact>& facts);
  bool IsApproved(const std::string& device);
  // Writes the unapproved callers' summaries that are due (all of them at the exit).
  void AddSummaries(bool all);

  IClock& FClock;
  TActivityLogWriter FWriter;
  std::mutex FThrottleLock;  // FThrottle and FIsApproved
  TActivityThrottle FThrottle;
  std::function<bool(const std::string&)> FIsApproved;
};

}  // namespace vantrel
