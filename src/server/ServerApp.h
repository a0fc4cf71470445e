#pragma once
// Process-wide objects of the server program: platform roles, running values, the settings file,
// the main window and Diagnostics window references, and the application-wide error handler.
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/platform/Clock.h"
#include "core/base/IniFile.h"
#include "core/serverbase/RunningValues.h"
#include "server/Form.h"
#include "win32/Win32SystemFacts.h"

namespace vantrel {

class TfrmDiagnostics;
class TfrmServerMain;

class TServerApp {
 public:
  static TServerApp& Get();

  TWin32SystemFacts& Facts() { return FFacts; }
  IClock& Clock() { return FClock; }
  TRunningValues& Running() { return FRunning; }
  // The settings file, its path computed anew on every call (the folder is created when missing).
  TIniFile Settings();
  std::string SettingsFolder();

  HICON Icon();
  // What the program's windows get: the icon and the application-wide error handler.
  const TFormContext& FormContext();
  HWND MainWindow() const { return FMainWindow; }
  void SetMainWindow(HWND w, TfrmServerMain* form) {
    FMainWindow = w;
    FMain = form;
  }
  TfrmServerMain* MainForm() const { return FMain; }
  // The Diagnostics window, set and cleared on the user-interface thread; workers reach it only
  // through LogToDiagnostics/LogTether.
  TfrmDiagnostics* Diagnostics() const;
  void SetDiagnostics(TfrmDiagnostics* d);

  // Adds a line to the Diagnostics log when the window exists; otherwise drops it.
  void LogToDiagnostics(const std::string& text);
  void LogTether(const std::string& text);
  // The application-wide error handler: log line "<class> <message>" and, unless closing or an
  // access violation / failed system call, a message box with the same text.
  void ApplicationException(const std::exception& e);
  bool IsClosing() const { return FIsClosing; }
  void SetClosing() { FIsClosing = true; }

  // Runs work and hands any error to ApplicationException.
  void SafeCall(const std::function<void()>& work);

  static constexpr const wchar_t* BoxCaption = L"Vantrel QX Server";

 private:
  TServerApp() = default;
  void EchoLogLine(const std::string& text);
  std::mutex FEchoLock;
  // Guards FDiagnostics: held only while a line is handed over (the window's log takes its own lock
  // for a moment and posts itself a message; nothing waits for the user-interface thread), so
  // clearing the reference at exit never races a worker's line.
  mutable std::mutex FDiagnosticsLock;
  TWin32SystemFacts FFacts;
  TSystemClock FClock;
  TRunningValues FRunning;
  HWND FMainWindow = nullptr;
  TfrmServerMain* FMain = nullptr;
  TfrmDiagnostics* FDiagnostics = nullptr;
  bool FIsClosing = false;
  HICON FIcon = nullptr;
  TFormContext FFormContext;
};

}  // namespace vantrel
