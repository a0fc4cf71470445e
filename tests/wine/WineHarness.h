#pragma once
// Native side of the Wine integration tests: the session started by the ctest fixture
// (scripts/wine-session.sh up), Windows programs started under it, and the driver
// (VantrelWineDriver.exe) that finds windows, reads them, clicks box buttons and posts messages.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::wine {

struct TDriverResult {
  int ExitCode = -1;
  std::string Out;
  bool Ok() const { return ExitCode == 0; }
};

class TWineSession {
 public:
  static TWineSession& Get();  // reads $VANTREL_WINE_STATE/env once and exports it

  // Absolute path of a program of the Windows build, e.g. "src/server/VantrelProServer.exe".
  std::string Exe(const std::string& relPath) const;
  // "C:\ProgramData\x" -> the file's path on this system (inside the prefix).
  std::string UnixPath(const std::string& windowsPath) const;
  const std::string& Prefix() const { return FPrefix; }
  const std::string& StateDir() const { return FState; }

  // Runs the driver once and returns its exit code and output.
  TDriverResult Driver(const std::vector<std::string>& args) const;
  // Runs any Windows program to its end (console programs: output captured).
  TDriverResult RunToEnd(const std::string& exe, const std::vector<std::string>& args, int timeoutMs = 60000) const;

  // Convenience wrappers around the driver.
  bool WaitWindow(const std::string& cls, const std::string& title, int timeoutMs) const;
  bool WaitGone(const std::string& cls, const std::string& title, int timeoutMs) const;
  // Clicks button id (IDOK=1, IDCANCEL=2, IDYES=6, IDNO=7) of a dialog box whose text contains
  // text; returns the box's caption and text ("" when no box came).
  std::string ClickBox(const std::string& text, int buttonId, int timeoutMs) const;
  std::vector<std::string> ListBoxLines(const std::string& cls, const std::string& title) const;
  bool Post(const std::string& cls, const std::string& title, unsigned msg, long long wParam = 0,
            long long lParam = 0) const;

  // Removes the server's machine-wide settings folder (fresh start).
  void ResetServerSettings() const;

 private:
  TWineSession();
  std::string FState, FPrefix, FWindowsBuild;
};

// A Windows program started under Wine; killed with the object unless it has ended.
class TWineProcess {
 public:
  TWineProcess(const std::string& exe, const std::vector<std::string>& args, const std::string& logFile = "");
  ~TWineProcess();
  TWineProcess(const TWineProcess&) = delete;
  TWineProcess& operator=(const TWineProcess&) = delete;

  bool Running();
  // Waits for the end; returns the exit code, or -1 on time-out.
  int Wait(int timeoutMs);
  void Kill();
  pid_t Pid() const { return FPid; }

 private:
  pid_t FPid = -1;
  int FExitCode = -1;
  bool FEnded = false;
};

// A native program (the monitor, say) started in the Wine session's environment with extra
// variables, on the same display; ended with the object.
class TNativeProcess {
 public:
  TNativeProcess(const std::string& exe, const std::vector<std::string>& env);
  ~TNativeProcess();
  TNativeProcess(const TNativeProcess&) = delete;
  TNativeProcess& operator=(const TNativeProcess&) = delete;

 private:
  pid_t FPid = -1;
};

// Visual styles on (Wine's own "Light" theme, ThemeManager\ThemeActive = 1) for the programs started
// while it lives; the value is put back as it was afterwards.
class TVisualStylesOn {
 public:
  TVisualStylesOn();
  ~TVisualStylesOn();
  TVisualStylesOn(const TVisualStylesOn&) = delete;
  TVisualStylesOn& operator=(const TVisualStylesOn&) = delete;

 private:
  std::string FBefore;  // reg query's answer before
};

// Polls cond every 50 ms until it holds or the time runs out (integration tests only).
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs);

std::string ReadFile(const std::string& path);
// A file's lines (none when it cannot be read).
std::vector<std::string> FileLines(const std::string& path);
// The last non-empty line of a text (CR LF line ends allowed).
std::string LastLine(const std::string& text);
// Section [name] of a settings file's text, from its header to the next section (without the blank
// line the writer leaves before it); "" when there is none.
std::string IniSectionText(const std::string& ini, const std::string& name);

// The key events in the stand-in's key log ("<ms> key down|up <hex vk>"), in order.
struct TStandInKey {
  bool Down;
  unsigned Key;
  unsigned long Ms;  // the message's time (GetTickCount)
};
std::vector<TStandInKey> StandInKeys(const std::string& logPath);

// Whether something accepts TCP connections on 127.0.0.1:port.
bool TcpPortOpen(int port);

}  // namespace vantrel::wine
