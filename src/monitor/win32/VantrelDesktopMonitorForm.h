#pragma once
// The monitor's main window (raw Win32): a small always-on-top tool window that shows the job
// progress picture, polls the server on its timer, opens the Settings dialog from its gear and
// shows errors in a fading red panel. While the server tells the job's state the window grows by
// a line under the picture that says it; a change into ended or still brings a balloon and a sound. Everything is drawn
// in one double-buffered paint, the error panel last and blended over the rest, so it never takes mouse input and the
// gear stays usable.
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/monitor/JobProgressPoll.h"
#include "core/monitor/MonitorConnection.h"
#include "core/monitor/MonitorWindowPlace.h"
#include "core/monitor/MonitorWorkers.h"
#include "core/monitor/SettingsClass.h"
#include "monitor/win32/JobBalloon.h"
#include "monitor/win32/MonitorPicture.h"

namespace vantrel {

class TJobProgressThread;
class TfrmMonitorSettings;

// What the window is made with: where connection modules come from and the settings object
// (made and loaded on first use).
struct TMonitorContext {
  TMonitorConnectionFactory Factory;
  std::function<TSettings&()> Settings;
};

class TfrmVantrelDesktopMonitor {
 public:
  explicit TfrmVantrelDesktopMonitor(TMonitorContext context);
  ~TfrmVantrelDesktopMonitor();
  TfrmVantrelDesktopMonitor(const TfrmVantrelDesktopMonitor&) = delete;
  TfrmVantrelDesktopMonitor& operator=(const TfrmVantrelDesktopMonitor&) = delete;

  // Creates the window (FormCreate) and shows it (FormShow: the stored position is restored).
  bool Show(int cmdShow);
  HWND Handle() const { return FHandle; }

  TSettings& Settings() { return FContext.Settings(); }
  const TMonitorConnectionFactory& Factory() const { return FContext.Factory; }
  // The shared connection module, or nullptr once the window has closed.
  IMonitorConnection* ClientModule1() const;
  const TCompletionGate& Gate() const { return FGate; }

  // Write-only interval in seconds: restarts the poll timer with the new interval.
  void SetRefreshInterval(int seconds);
  void DisplayMessage(const std::string& msg);
  // The application-wide error handler.
  void ApplicationException(const std::exception& e);
  // Runs a handler; errors that escape it go to ApplicationException.
  void Guarded(const std::function<void()>& handler);

  // The Settings dialog while it is open (at most one, modal), and whether a registration runs.
  TfrmMonitorSettings* SettingsDialog() const { return FSettingsDialog; }
  void SetSettingsDialog(TfrmMonitorSettings* dialog) { FSettingsDialog = dialog; }
  bool Registering() const { return FRegistering; }
  void SetRegistering(bool registering) { FRegistering = registering; }

 private:
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void FormCreate();
  void FormShow();
  void FormClose();
  // The window's top-left corner on the screen.
  TWindowPoint WindowPlace() const;
  void tmrJobProgressTimer();
  void JobProgressThreadTerminate(TJobProgressThread& thread);
  void btnMenuClick();
  void FloatAnimation1Step();
  void ApplyDpi(UINT dpi);
  // The window's size: the picture's area, and the job's line while it shows.
  void FitWindow();
  void ShowJobStrip();
  void Paint(HDC dc);
  void PaintErrorPanel(HDC dc, const RECT& client);
  // Picks the error text's type and form for a panel text area of w x h (FitPanelText).
  void FitErrorText(HDC dc, int w, int h);
  RECT ClientRectOf() const;
  // The picture's area: the client area above the job's line.
  RECT PictureArea() const;
  RECT StripRect() const;
  RECT GearRect() const;
  RECT ImageRect() const;

  TMonitorContext FContext;
  HWND FHandle = nullptr;
  TMonitorWindowPlace FPlace;
  std::unique_ptr<TSharedClientModule> FClientModule1;
  TJobProgressPoll FPoll;
  TPicture FPicture;
  bool FPatienceVisible = true;
  bool FGearDown = false;
  bool FStripShown = false;
  std::wstring FStripText;
  std::unique_ptr<TJobBalloon> FBalloon;
  // Error panel: shown at 0.7 opacity, held for 3 s, then faded out within 0.2 s.
  std::string FErrorText;
  double FErrorOpacity = 0;
  bool FErrorFading = false;
  ULONGLONG FFadeStart = 0;
  // The error text as drawn: shortened where needed, in the type that fits (for FErrorFitText at FErrorFitDpi).
  std::wstring FErrorShown;
  HFONT FErrorFont = nullptr;
  std::string FErrorFitText;
  UINT FErrorFitDpi = 0;
  UINT FDpi = 96;
  HFONT FFont = nullptr;
  TfrmMonitorSettings* FSettingsDialog = nullptr;
  bool FRegistering = false;
  // Last member: closed first, so no completion reaches a window being released.
  TCompletionGate FGate;
};

}  // namespace vantrel
