#pragma once
// The key guard on Windows (the record: core/keys/KeyGuard.h). The server starts a second copy of
// its own program with a switch the operator never sees, which inherits exactly three handles: the
// server's process, the shared block and an event that the server sets at its orderly exit. The
// guard has no window, no tray icon and no taskbar entry; it waits on the event and the process:
// - the event: the orderly exit has released every key; the guard ends without a key event (it
//   releases only a key the block still marks down, which the orderly exit never leaves);
// - the process: the server has ended any other way (a crash, End task, a killed process); the
//   guard sends the release of every key the block marks down and of every jog key, and ends.
// At its orderly exit the server waits for its guard to end (at most GuardEndWaitMs), so the program
// file is no longer in use once the single-instance mutex is gone (the installer replaces it then).
// The guard is watched: when it ends while the server runs (killed on its own), a thread of the
// server starts a new one at once (at most once a second; one that cannot be started is tried again
// every RetryMs) and tells the watch's callback.
#include <windows.h>

#include <functional>
#include <optional>
#include <thread>

#include "core/keys/KeyGuard.h"

namespace vantrel {

class TKeyGuardProcess {
 public:
  static constexpr DWORD GuardEndWaitMs = 2000;
  static constexpr DWORD RestartGapMs = 1000;
  static constexpr DWORD RetryMs = 5000;
  // Told on the watch's thread when the guard has ended while the server runs: started, a new one
  // runs; otherwise it could not be started (told once until one starts).
  using TOnGuardEnded = std::function<void(bool started)>;

  TKeyGuardProcess();  // the shared block, before any key is pressed
  ~TKeyGuardProcess();
  TKeyGuardProcess(const TKeyGuardProcess&) = delete;
  TKeyGuardProcess& operator=(const TKeyGuardProcess&) = delete;

  TKeyGuardBlock& Block() { return *FBlock; }
  // Starts the guard process; once, after the single-instance check, before anything else is
  // started (so it inherits nothing else). False when it could not be started.
  bool Start();
  // Watches the guard that Start started (once).
  void Watch(TOnGuardEnded onEnded);
  // The orderly exit, once every key is up: the watch stops, the guard ends quietly; waits for its end.
  void EndQuietly();

  // When this process's command line is a guard's: runs the guard to its end and gives its exit code.
  static std::optional<int> RunIfGuard();

 private:
  HANDLE FMapping = nullptr;
  HANDLE FOrderly = nullptr;
  bool StartGuard();
  void WatchGuard();
  void StopWatch();

  HANDLE FGuard = nullptr;  // the guard process, once started (the watch's thread replaces it)
  DWORD FGuardStartedMs = 0;
  HANDLE FStopWatch = nullptr;
  TOnGuardEnded FOnEnded;
  std::thread FWatch;
  TKeyGuardBlock* FBlock = nullptr;
  TKeyGuardBlock FLocalBlock{};  // when no shared block could be made
};

}  // namespace vantrel
