#pragma once
// What the server knows about each approved device besides its ID: the operator's name for it, the
// kind of client it was seen as, its last address, when it was approved and when it was last seen.
//
// Section Devices of the settings file stays the list of approved devices, one line ID=ID, as every
// release has read it; the facts live apart in section DeviceFacts, one line per fact and device
// ("<ID>.Name", "<ID>.Kind", "<ID>.Address", "<ID>.ApprovedOn", "<ID>.LastSeen"), so a file from an
// older server lists its devices with empty facts and an older server ignores the facts.
//
// Calls note the device they name from any worker thread; the facts of a device are kept in memory
// and written to the file when its kind or address changes and at most once a minute for its
// last-seen time (Flush writes the rest at exit). A note never waits for the file: a writer thread of
// the book's own writes what the notes and approvals leave, so no call (a jog press among them) waits
// for the disk or for another program holding the settings file. A write that cannot be made stays
// due and is tried again with the next note, by Flush, or after RetryMs; the first failure of the run
// is told once to the report. The operator's renames and the revocations write on their own thread,
// one file change of the book at a time with the writer's.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/Clock.h"
#include "core/keys/ApprovedDevices.h"

namespace vantrel {

class TIniFile;

struct TDeviceFacts {
  std::string Id;            // as approved
  std::string Name;          // the operator's name, or the kind of client as far as the server can tell
  std::string LastAddress;   // address of the last call or connection; empty if never seen
  std::string ApprovedOn;    // local time "2026-12-16 18:30:00"; empty if unknown (approved by an older server)
  std::string LastSeen;      // same form; empty if never seen
  bool HoldsJogKey = false;  // a jog key is held for it now
};

// The kinds of client the server can tell apart, as the default names of their devices.
namespace DeviceKinds {
constexpr const char* DesktopMonitor = "Desktop monitor";
constexpr const char* RestClient = "REST client";
constexpr const char* TcpClient = "TCP client";
constexpr const char* Pendant = "Browser pendant";
}  // namespace DeviceKinds

// "2026-12-16 18:30:00"
std::string IsoLocalTime(const TLocalTime& t);

// "Browser pendant (Android, Chrome)" from a browser's User-Agent header; "Browser pendant" when it
// names neither a known system nor a known browser. Reads at most the first 1024 bytes.
std::string PendantKindFromUserAgent(const std::string& userAgent);

class TDeviceBook {
 public:
  using TSettingsFileName = std::function<std::string()>;
  using TReport = std::function<void(const std::string& message)>;
  static constexpr int64_t RetryMs = 10000;  // a write that failed is tried again this long after
  TDeviceBook(TApprovedDevices& devices, IClock& clock, TSettingsFileName settingsFileName);
  ~TDeviceBook();  // a write waiting for the settings file's lock gives up
  TDeviceBook(const TDeviceBook&) = delete;
  TDeviceBook& operator=(const TDeviceBook&) = delete;

  // Reads the facts of section DeviceFacts (program load, after the approved devices).
  void Load();
  // One row per approved device, sorted by name (letter case ignored), then by ID.
  std::vector<TDeviceFacts> List(const std::function<bool(const std::string& id)>& holdsJogKey = {}) const;
  TDeviceFacts Facts(const std::string& id) const;

  // A call or connection of an approved device from address, as a client of kind (empty: unchanged).
  // Unapproved IDs are ignored. Any thread; never waits for the file.
  void NoteSeen(const std::string& id, const std::string& address, const std::string& kind);
  // The operator approved the device (the approval prompt, user-interface thread).
  void NoteApproved(const std::string& id, const std::string& address, const std::string& kind);
  // Stores the operator's name; an empty name returns to the default. Throws EIniFileException when
  // the file cannot be written.
  void Rename(const std::string& id, const std::string& name);
  // Removes the device from section Devices and its facts; the approved list is reloaded.
  void Forget(const std::string& id);
  void ForgetAll();
  // Has the writer write every fact not yet written, last-seen times included (exit), and waits for
  // it at most boundMs: true when all are written. Never throws.
  bool Flush(int64_t boundMs);
  // Told once, on the writer thread, the first time the facts cannot be written (when set after
  // that, at once).
  void SetReport(TReport report);

  // Runs (on the thread of the change, without the book's lock) after any change of the list or of a
  // fact shown by List.
  void SetChanged(std::function<void()> f);
  void NotifyChanged();

 private:
  struct TRecord {
    std::string Id;  // as the last note spelled it
    std::string Name, Kind, Address, ApprovedOn, LastSeen;
    int64_t LastSeenWrittenMs = -1;
    bool LastSeenDirty = false;  // a last-seen time waiting for its minute
    bool Due = false;            // to be written by the writer
  };
  void WriteRecord(TIniFile& ini, const std::string& id, const TRecord& r) const;
  static void DeleteRecord(TIniFile& ini, const std::string& id);
  std::string Now() const { return IsoLocalTime(FClock.LocalTime()); }
  // Under FLock: the record is to be written; the writer is woken.
  void MakeDueLocked(TRecord& r);
  void Writer();
  // One attempt at every record due; false when a write failed (those records stay due).
  bool WriteDue();

  TApprovedDevices& FDevices;
  IClock& FClock;
  TSettingsFileName FSettingsFileName;
  mutable std::mutex FLock;
  std::map<std::string, TRecord> FRecords;  // by ID in lower case
  // Revoked since the last load, in lower case: a call that passed the device check just before the
  // revocation notes nothing, so no fact of the device is written after it is forgotten.
  std::set<std::string> FForgotten;
  std::mutex FChangedLock;
  std::function<void()> FChanged;
  std::mutex FFileLock;  // one file change of the book at a time: the writer's, a rename, a revocation
  // The writer's state, under FLock: attempts asked for and made, whether the last one failed.
  std::condition_variable FWake, FAttempted;
  uint64_t FAsked = 0, FDone = 0;
  bool FFailed = false, FStop = false, FReportTold = false;
  std::string FFailure;                // the first failure's report
  std::atomic<bool> FStopping{false};  // read by a write waiting for the file's lock
  TReport FReport;
  std::thread FWriter;  // last: it starts once everything above exists
};

}  // namespace vantrel
