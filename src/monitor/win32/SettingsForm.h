#pragma once
// The monitor's "Settings" dialog (raw Win32, modal): device ID, server address and port,
// registration with the server, the job refresh interval, the job alerts' switches and the
// instructions.
#include <windows.h>

#include <string>

namespace vantrel {

class TfrmVantrelDesktopMonitor;
class TRegisterDeviceThread;
class TAniIndicator;

class TfrmMonitorSettings {
 public:
  // Creates the dialog, shows it modally over the main window and releases it when it closes.
  static void PrepareForm(TfrmVantrelDesktopMonitor* monitor);

  HWND Handle() const { return FHandle; }
  void SetControlsEnabled(bool enabled);
  // Runs on the main thread after a registration attempt, also when the dialog that started it has
  // been closed meanwhile: the outcome is stored either way and shown in the open dialog, if any.
  static void RegisterDeviceThreadTerminate(TfrmVantrelDesktopMonitor* monitor, TRegisterDeviceThread& thread);

 private:
  explicit TfrmMonitorSettings(TfrmVantrelDesktopMonitor* monitor);
  ~TfrmMonitorSettings();
  TfrmMonitorSettings(const TfrmMonitorSettings&) = delete;
  TfrmMonitorSettings& operator=(const TfrmMonitorSettings&) = delete;

  bool Create();
  void RunModal();
  void BuildControls();
  void Layout();
  void ApplyFonts();
  void FormCreate();
  void btnRegisterWithServerClick();
  void trckbrRefreshIntervalTracking();
  void chckbxJobNotificationsClick();
  void chckbxJobSoundClick();
  // Both switches as the boxes show them, written at once.
  void StoreJobAlerts();
  bool Checked(int id) const;
  void btnHelpClick();
  void btnCloseClick();
  std::string IPAddressText() const;
  int PortValue() const;
  void SetText(int id, const std::string& text);
  HWND Item(int id) const { return GetDlgItem(FHandle, id); }
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  TfrmVantrelDesktopMonitor* FMonitor;
  HWND FHandle = nullptr;
  bool FClosed = false;
  UINT FDpi = 96;
  int FSliderValue = 0;
  int FFocusBeforeLock = 0;  // the control that had the focus when a registration locked it
  HFONT FFont = nullptr;
  HFONT FBoldFont = nullptr;
  HFONT FHeadingFont = nullptr;
  HFONT FCodeFont = nullptr;  // the approval code's large type
  TAniIndicator* FAniIndicator1 = nullptr;
};

}  // namespace vantrel
