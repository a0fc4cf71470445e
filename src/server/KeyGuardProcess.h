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
#include <windows.h>

#include <optional>

#include "core/keys/KeyGuard.h"

namespace vantrel {

class TKeyGuardProcess {
 public:
  static constexpr DWORD GuardEndWaitMs = 2000;

  TKeyGuardProcess();  // the shared block, before any key is pressed
  ~TKeyGuardProcess();
  TKeyGuardProcess(const TKeyGuardProcess&) = delete;
  TKeyGuardProcess& operator=(const TKeyGuardProcess&) = delete;

  TKeyGuardBlock& Block() { return *FBlock; }
  // Starts the guard process; once, after the single-instance check, before anything else is
  // started (so it inherits nothing else). False when it could not be started.
  bool Start();
  // The orderly exit, once every key is up: the guard ends quietly; waits for its end.
  void EndQuietly();

  // When this process's command line is a guard's: runs the guard to its end and gives its exit code.
  static std::optional<int> RunIfGuard();

 private:
  HANDLE FMapping = nullptr;
  HANDLE FOrderly = nullptr;
  HANDLE FGuard = nullptr;  // the guard process, once started
  TKeyGuardBlock* FBlock = nullptr;
  TKeyGuardBlock FLocalBlock{};  // when no shared block could be made
};

}  // namespace vantrel
