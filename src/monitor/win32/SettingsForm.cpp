#include "monitor/win32/SettingsForm.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "core/monitor/MonitorDialogRules.h"
#include "core/base/DeviceCode.h"
#include "core/monitor/RegisterDeviceAttempt.h"
#include "core/monitor/RegisterDeviceThreadClass.h"
#include "monitor/win32/AniIndicator.h"
#include "monitor/win32/MonitorDrawing.h"
#include "monitor/win32/MonitorIds.h"
#include "monitor/win32/VantrelDesktopMonitorForm.h"
#include "win32/Win32Text.h"

namespace vantrel {

using namespace monitorids;

namespace {
constexpr int kWidth = 361;
constexpr int kHeight = 436;
constexpr int kPad = 10;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST | WS_EX_CONTROLPARENT;

const wchar_t* ClassName() {
  static const std::wstring name = ToWide(kSettingsClass);
  return name.c_str();
}

// The controls with their design places (device-independent pixels in the client area).
struct TControlPlace {
  int Id;
  int X, Y, W, H;
};
constexpr int kIndicatorSize = 150;
constexpr TControlPlace kPlaces[] = {
    {idLabel1, kPad, 8, kWidth - 2 * kPad, 36},
    {idDeviceID, kPad, 52, kWidth - 2 * kPad, 22},
    {idIPAddressLabel, kPad, 86, 110, 30},
    {idIPAddress, 130, 86, 161, 30},
    {idPortLabel, kPad, 124, 110, 30},
    {idPort, 130, 124, 117, 30},
    {idServerNameLabel, kPad, 162, 110, 30},
    {idServerName, 130, 162, kWidth - kPad - 130, 30},
    {idRegisterWithServer, (kWidth - 153) / 2, 202, 153, 38},
    {idRefreshIntervalLabel, (kWidth - 301) / 2, 256, 301, 24},
    {idRefreshInterval, (kWidth - 301) / 2, 282, 301, 30},
    {idJobAlertsLabel, kPad, 316, 110, 26},
    {idJobNotifications, 130, 316, 110, 26},
    {idJobSound, 250, 316, kWidth - kPad - 250, 26},
    {idHelp, (kWidth - 144) / 2, 350, 144, 44},
    {idClose, kWidth - kPad - 80, kHeight - kPad - 30, 80, 30},
    {idApprovalCodeCaption, kPad, (kHeight - kIndicatorSize) / 2 - 34, kWidth - 2 * kPad, 30},
    {idApprovalCode, kPad, (kHeight + kIndicatorSize) / 2 + 4, kWidth - 2 * kPad, 56},
};

std::wstring TextOf(HWND wnd) {
  std::wstring text(size_t(GetWindowTextLengthW(wnd)) + 1, L'\0');
  text.resize(size_t(GetWindowTextW(wnd, text.data(), int(text.size()))));
  return text;
}

void ShowMessage(HWND parent, bool error, const std::string& text) {
  MessageBoxW(parent, ToWide(text).c_str(), ToWide(kMonitorCaption).c_str(),
              MB_OK | MB_TOPMOST | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace

TfrmMonitorSettings::TfrmMonitorSettings(TfrmVantrelDesktopMonitor* monitor) : FMonitor(monitor) {}

TfrmMonitorSettings::~TfrmMonitorSettings() {
  if (FHandle) DestroyWindow(FHandle);
  for (HFONT f : {FFont, FBoldFont, FHeadingFont, FCodeFont})
    if (f) DeleteObject(f);
}

void TfrmMonitorSettings::PrepareForm(TfrmVantrelDesktopMonitor* monitor) {
  TfrmMonitorSettings dialog(monitor);
  if (!dialog.Create()) return;
  monitor->SetSettingsDialog(&dialog);
  struct TUnset {
    TfrmVantrelDesktopMonitor* M;
    ~TUnset() { M->SetSettingsDialog(nullptr); }
  } unset{monitor};
  dialog.FormCreate();
  dialog.RunModal();
}

bool TfrmMonitorSettings::Create() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, L"MAINICON");
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = ClassName();
    RegisterClassExW(&wc);
    registered = true;
  }
  FHandle = CreateWindowExW(kExStyle, ClassName(), ToWide(kSettingsCaption).c_str(), kStyle, 0, 0, 10, 10,
                            FMonitor->Handle(), nullptr, instance, nullptr);
  if (!FHandle) return false;
  SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WndProc));
  // The close box only: no minimise or maximise, no resizing.
  HMENU menu = GetSystemMenu(FHandle, FALSE);
  for (UINT cmd : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) DeleteMenu(menu, cmd, MF_BYCOMMAND);
  FDpi = WindowDpi(FMonitor->Handle());
  BuildControls();
  Layout();
  // Centred on the screen that shows the main window.
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromWindow(FMonitor->Handle(), MONITOR_DEFAULTTOPRIMARY), &mi);
  RECT r;
  GetWindowRect(FHandle, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  SetWindowPos(FHandle, HWND_TOPMOST, (mi.rcWork.left + mi.rcWork.right - w) / 2,
               (mi.rcWork.top + mi.rcWork.bottom - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

void TfrmMonitorSettings::BuildControls() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  auto make = [&](const wchar_t* cls, const std::string& text, DWORD style, int id, DWORD ex = 0) {
    return CreateWindowExW(ex, cls, ToWide(text).c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0, 1, 1,
                           FHandle, reinterpret_cast<HMENU>(INT_PTR(id)), instance, nullptr);
  };
  make(L"STATIC", kSettingsHeading, SS_CENTER | SS_NOPREFIX, idLabel1);
  // Read-only, so the ID can be selected and copied.
  make(L"EDIT", "", ES_READONLY | ES_AUTOHSCROLL, idDeviceID);
  make(L"STATIC", "IP Address:", SS_LEFT | SS_CENTERIMAGE, idIPAddressLabel);
  make(L"EDIT", "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, idIPAddress, WS_EX_CLIENTEDGE);
  make(L"STATIC", "Port:", SS_LEFT | SS_CENTERIMAGE, idPortLabel);
  make(L"EDIT", "", WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL, idPort, WS_EX_CLIENTEDGE);
  make(UPDOWN_CLASSW, "", UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_ARROWKEYS, idPortSpin);
  make(L"STATIC", "Server name:", SS_LEFT | SS_CENTERIMAGE, idServerNameLabel);
  make(L"STATIC", "", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX | SS_ENDELLIPSIS, idServerName);
  make(L"BUTTON", "Register with Server", WS_TABSTOP | BS_PUSHBUTTON, idRegisterWithServer);
  make(L"STATIC", "", SS_CENTER | SS_NOPREFIX, idRefreshIntervalLabel);
  make(TRACKBAR_CLASSW, "", WS_TABSTOP | TBS_HORZ | TBS_NOTICKS, idRefreshInterval);
  make(L"STATIC", kJobAlertsLabel, SS_LEFT | SS_CENTERIMAGE, idJobAlertsLabel);
  make(L"BUTTON", kJobNotificationsCaption, WS_TABSTOP | BS_AUTOCHECKBOX, idJobNotifications);
  make(L"BUTTON", kJobSoundCaption, WS_TABSTOP | BS_AUTOCHECKBOX, idJobSound);
  make(L"BUTTON", "Instructions", WS_TABSTOP | BS_PUSHBUTTON, idHelp);
  make(L"BUTTON", "Close", WS_TABSTOP | BS_PUSHBUTTON, idClose);
  FAniIndicator1 = new TAniIndicator(FHandle, idAniIndicator);
  make(L"STATIC", kApprovalCodeCaption, SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, idApprovalCodeCaption);
  make(L"STATIC", "", SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, idApprovalCode);

  SendMessageW(Item(idPortSpin), UDM_SETBUDDY, WPARAM(Item(idPort)), 0);
  SendMessageW(Item(idPortSpin), UDM_SETRANGE32, WPARAM(kPortMin), LPARAM(kPortMax));
  SendMessageW(Item(idRefreshInterval), TBM_SETRANGEMIN, FALSE, kRefreshSliderMin);
  SendMessageW(Item(idRefreshInterval), TBM_SETRANGEMAX, FALSE, kRefreshSliderMax);
  SendMessageW(Item(idRefreshInterval), TBM_SETPAGESIZE, 0, 10);
  SendMessageW(Item(idRefreshInterval), TBM_SETPOS, TRUE, kRefreshSliderInitial);
  FSliderValue = kRefreshSliderInitial;
}

void TfrmMonitorSettings::ApplyFonts() {
  for (HFONT f : {FFont, FBoldFont, FHeadingFont, FCodeFont})
    if (f) DeleteObject(f);
  FCodeFont = MakeMessageFont(FDpi, 44, FW_BOLD);
  FFont = MakeMessageFont(FDpi, 0, FW_NORMAL);
  FBoldFont = MakeMessageFont(FDpi, 0, FW_BOLD);
  FHeadingFont = MakeMessageFont(FDpi, 18, FW_BOLD);
  for (const auto& p : kPlaces) {
    HFONT f = FFont;
    if (p.Id == idLabel1) f = FHeadingFont;
    if (p.Id == idApprovalCode) f = FCodeFont;
    if (p.Id == idIPAddressLabel || p.Id == idPortLabel || p.Id == idServerNameLabel || p.Id == idJobAlertsLabel)
      f = FBoldFont;
    SendMessageW(Item(p.Id), WM_SETFONT, WPARAM(f), TRUE);
  }
}

void TfrmMonitorSettings::Layout() {
  const RECT r = WindowRectForClient(Scale(kWidth, FDpi), Scale(kHeight, FDpi), kStyle, kExStyle, FDpi);
  SetWindowPos(FHandle, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (const auto& p : kPlaces)
    MoveWindow(Item(p.Id), Scale(p.X, FDpi), Scale(p.Y, FDpi), Scale(p.W, FDpi), Scale(p.H, FDpi), TRUE);
  // The spin arrows sit inside the port box's width.
  SendMessageW(Item(idPortSpin), UDM_SETBUDDY, WPARAM(Item(idPort)), 0);
  const int size = Scale(kIndicatorSize, FDpi);
  FAniIndicator1->SetBounds((Scale(kWidth, FDpi) - size) / 2, (Scale(kHeight, FDpi) - size) / 2, size);
  ApplyFonts();
}

void TfrmMonitorSettings::FormCreate() {
  FAniIndicator1->SetVisible(false);
  for (int id : {idApprovalCodeCaption, idApprovalCode}) ShowWindow(Item(id), SW_HIDE);
  TSettings& settings = FMonitor->Settings();
  SetText(idDeviceID, kDeviceIDPrefix + settings.DeviceID());
  SetText(idIPAddress, settings.IPAddress());
  SetText(idPort, std::to_string(settings.Port()));
  SetText(idServerName, settings.ServerName());
  // Putting the stored interval on the slider counts as a change only when it moves the slider.
  const TRefreshSliderOpening opening = OpenRefreshSlider(settings.RefreshInterval());
  SendMessageW(Item(idRefreshInterval), TBM_SETPOS, TRUE, opening.SliderValue);
  if (opening.RunChange) trckbrRefreshIntervalTracking();
  FSliderValue = int(SendMessageW(Item(idRefreshInterval), TBM_GETPOS, 0, 0));
  SetText(idRefreshIntervalLabel, RefreshIntervalLabel(FSliderValue));
  SendMessageW(Item(idJobNotifications), BM_SETCHECK, settings.JobNotifications() ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(Item(idJobSound), BM_SETCHECK, settings.JobSound() ? BST_CHECKED : BST_UNCHECKED, 0);
  // A registration started from an earlier opening of the dialog is still running.
  if (FMonitor->Registering()) SetControlsEnabled(false);
}

void TfrmMonitorSettings::SetText(int id, const std::string& text) { SetWindowTextW(Item(id), ToWide(text).c_str()); }

std::string TfrmMonitorSettings::IPAddressText() const { return FromWide(TextOf(Item(idIPAddress))); }

int TfrmMonitorSettings::PortValue() const {
  // Digits only (the box takes nothing else); the value is held to the spin box's range.
  const std::wstring text = TextOf(Item(idPort));
  long long v = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') continue;
    v = std::min<long long>(v * 10 + (c - L'0'), kPortMax);
  }
  return int(std::clamp<long long>(v, kPortMin, kPortMax));
}

void TfrmMonitorSettings::trckbrRefreshIntervalTracking() {
  const int v = int(SendMessageW(Item(idRefreshInterval), TBM_GETPOS, 0, 0));
  FSliderValue = v;
  SetText(idRefreshIntervalLabel, RefreshIntervalLabel(v));
  FMonitor->Guarded([this, v] {
    ChangeRefreshInterval(FMonitor->Settings(), v, [this](int seconds) { FMonitor->SetRefreshInterval(seconds); });
  });
}

void TfrmMonitorSettings::chckbxJobNotificationsClick() { StoreJobAlerts(); }

void TfrmMonitorSettings::chckbxJobSoundClick() { StoreJobAlerts(); }

void TfrmMonitorSettings::StoreJobAlerts() {
  FMonitor->Guarded(
      [this] { ChangeJobAlerts(FMonitor->Settings(), Checked(idJobNotifications), Checked(idJobSound)); });
}

bool TfrmMonitorSettings::Checked(int id) const { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TfrmMonitorSettings::SetControlsEnabled(bool enabled) {
  FAniIndicator1->SetVisible(!enabled);
  // The code the server's approval box shows, to compare before the operator there says Yes.
  SetText(idApprovalCode, DeviceCode(FMonitor->Settings().DeviceID()));
  for (int id : {idApprovalCodeCaption, idApprovalCode}) {
    if (!enabled) SetWindowPos(Item(id), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(Item(id), enabled ? SW_HIDE : SW_SHOWNA);
  }
  const int locked[] = {idIPAddress, idPort, idPortSpin, idRegisterWithServer, idHelp, idClose};
  HWND focus = GetFocus();
  if (!enabled) {
    // The keyboard stays alive: the focus moves to the slider, which stays enabled, before the
    // control that has it is disabled (a disabled control keeps the focus and takes no keys).
    for (int id : locked)
      if (focus == Item(id)) {
        FFocusBeforeLock = id;
        SetFocus(Item(idRefreshInterval));
      }
  }
  for (int id : locked) EnableWindow(Item(id), enabled ? TRUE : FALSE);
  if (enabled && FFocusBeforeLock) {
    if (focus == Item(idRefreshInterval)) SetFocus(Item(FFocusBeforeLock));
    FFocusBeforeLock = 0;
  }
}

void TfrmMonitorSettings::btnRegisterWithServerClick() {
  FMonitor->Guarded([this] {
    TSettings& settings = FMonitor->Settings();
    const std::string ip = IPAddressText();
    const int port = PortValue();
    SetText(idPort, std::to_string(port));
    settings.SetIPAddress(ip);
    settings.SetPort(port);
    settings.SaveSettings();
    SetControlsEnabled(false);
    auto thread = std::make_shared<TRegisterDeviceThread>(FMonitor->Factory(), settings.DeviceID());
    thread->SetIP(ip);
    thread->SetPort(port);
    TfrmVantrelDesktopMonitor* monitor = FMonitor;
    monitor->SetRegistering(true);
    // The completion goes to the main window, which outlives the dialog.
    TRegisterDeviceThread::Start(thread, monitor->Gate(),
                                 [monitor](TRegisterDeviceThread& t) { RegisterDeviceThreadTerminate(monitor, t); });
  });
}

void TfrmMonitorSettings::RegisterDeviceThreadTerminate(TfrmVantrelDesktopMonitor* monitor,
                                                        TRegisterDeviceThread& thread) {
  monitor->SetRegistering(false);
  TfrmMonitorSettings* dialog = monitor->SettingsDialog();
  if (dialog) dialog->SetControlsEnabled(true);
  monitor->Guarded([&] {
    const std::string ip = dialog ? dialog->IPAddressText() : thread.IP();
    const int port = dialog ? dialog->PortValue() : thread.Port();
    TRegistrationOutcome outcome =
        CompleteRegistration(thread.Attempt(), monitor->Settings(), ip, port, monitor->ClientModule1());
    if (outcome.Okay && dialog) dialog->SetText(idServerName, outcome.ServerName);
    ShowMessage(dialog ? dialog->Handle() : monitor->Handle(), !outcome.Okay, outcome.Message);
  });
}

void TfrmMonitorSettings::btnHelpClick() { ShowMessage(FHandle, false, InstructionsText()); }

void TfrmMonitorSettings::btnCloseClick() { FClosed = true; }

void TfrmMonitorSettings::RunModal() {
  HWND owner = FMonitor->Handle();
  EnableWindow(owner, FALSE);
  ShowWindow(FHandle, SW_SHOW);
  SetForegroundWindow(FHandle);
  SetFocus(Item(idIPAddress));
  MSG msg;
  while (!FClosed) {
    const BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r <= 0) {
      if (r == 0) PostQuitMessage(int(msg.wParam));  // the program ends: pass the request on
      break;
    }
    if (!IsDialogMessageW(FHandle, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // The owner comes back before the dialog goes, so the activation returns to it.
  EnableWindow(owner, TRUE);
  ShowWindow(FHandle, SW_HIDE);
  DestroyWindow(FHandle);
  FHandle = nullptr;
}

LRESULT CALLBACK TfrmMonitorSettings::WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TfrmMonitorSettings*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(wnd, msg, wParam, lParam);
  try {
    return self->HandleMessage(msg, wParam, lParam);
  } catch (const std::exception& e) {
    self->FMonitor->ApplicationException(e);
  } catch (...) {}
  return 0;
}

LRESULT TfrmMonitorSettings::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (HIWORD(wParam) != BN_CLICKED && id != IDCANCEL) break;
      if (id == idRegisterWithServer && IsWindowEnabled(Item(idRegisterWithServer))) btnRegisterWithServerClick();
      if (id == idHelp && IsWindowEnabled(Item(idHelp))) btnHelpClick();
      if (id == idJobNotifications) chckbxJobNotificationsClick();
      if (id == idJobSound) chckbxJobSoundClick();
      // Escape closes like the close box, also while a registration runs.
      if (id == IDCANCEL || (id == idClose && IsWindowEnabled(Item(idClose)))) btnCloseClick();
      return 0;
    }
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) == Item(idRefreshInterval) &&
          int(SendMessageW(Item(idRefreshInterval), TBM_GETPOS, 0, 0)) != FSliderValue)
        trckbrRefreshIntervalTracking();
      return 0;
    case WM_CTLCOLORSTATIC: {
      // Labels on the dialog's ground; the read-only device ID box too.
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case 0x02E0: {  // WM_DPICHANGED
      FDpi = HIWORD(wParam);
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      Layout();
      SetWindowPos(FHandle, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      // The close box works also while a registration runs; its outcome is still stored.
      FClosed = true;
      return 0;
  }
  return DefWindowProcW(FHandle, msg, wParam, lParam);
}

}  // namespace vantrel
