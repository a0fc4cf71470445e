#include "monitor/win32/VantrelDesktopMonitorForm.h"

#include <windowsx.h>

#include <algorithm>

#include "core/monitor/JobProgressThreadClass.h"
#include "core/monitor/MonitorDialogRules.h"
#include "core/monitor/MonitorErrors.h"
#include "monitor/win32/JobAlertEcho.h"
#include "monitor/win32/MonitorDrawing.h"
#include "monitor/win32/MonitorIds.h"
#include "monitor/win32/SettingsForm.h"
#include "win32/Win32Text.h"

namespace vantrel {

namespace {
constexpr COLORREF ColourOf(unsigned rgb) { return RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }
constexpr COLORREF kGround = ColourOf(kMonitorGroundRgb);
constexpr COLORREF kPatienceColour = ColourOf(kPatienceTextRgb);
constexpr COLORREF kErrorColour = ColourOf(kErrorPanelRgb);
constexpr COLORREF kStripColour = RGB(0xFF, 0xFF, 0xFF);
constexpr UINT kFadeStepMs = 15;
constexpr UINT_PTR tmrJobProgress = 1;
constexpr UINT_PTR FloatAnimation1 = 2;
constexpr UINT WM_RUNCOMPLETIONS = WM_APP + 1;
constexpr UINT kSysSettings = 0x0010;  // system menu entry (below 0xF000, a multiple of 16)
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

const wchar_t* ClassName() {
  static const std::wstring name = ToWide(monitorids::kMainClass);
  return name.c_str();
}

void RegisterClassOnce(HINSTANCE instance) {
  static bool done = false;
  if (done) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, L"MAINICON");
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = ClassName();
  RegisterClassExW(&wc);
  done = true;
}

}  // namespace

TfrmVantrelDesktopMonitor::TfrmVantrelDesktopMonitor(TMonitorContext context)
    : FContext(std::move(context)), FGate([this] { PostMessageW(FHandle, WM_RUNCOMPLETIONS, 0, 0); }) {}

TfrmVantrelDesktopMonitor::~TfrmVantrelDesktopMonitor() {
  FGate.Close();
  if (FHandle) DestroyWindow(FHandle);
  FClientModule1.reset();
  FBalloon.reset();
  if (FFont) DeleteObject(FFont);
  if (FErrorFont) DeleteObject(FErrorFont);
}

bool TfrmVantrelDesktopMonitor::Show(int cmdShow) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterClassOnce(instance);
  // The window procedure is attached once the object is known, so no message arrives before.
  FHandle = CreateWindowExW(kExStyle, ClassName(), ToWide(kMonitorCaption).c_str(), kStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, 10, 10, nullptr, nullptr, instance, nullptr);
  if (!FHandle) return false;
  SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WndProc));
  Guarded([this] { FormCreate(); });
  ShowWindow(FHandle, cmdShow);
  UpdateWindow(FHandle);
  Guarded([this] { FormShow(); });
  return true;
}

void TfrmVantrelDesktopMonitor::FormCreate() {
  ApplyDpi(WindowDpi(FHandle));
  FClientModule1 = std::make_unique<TSharedClientModule>(FContext.Factory);
  FBalloon = std::make_unique<TJobBalloon>(FHandle);
  FPoll.SetAskJobState(true);
  SetTimer(FHandle, tmrJobProgress, kInitialPollIntervalMs, nullptr);
  // The settings from the keyboard too (Alt+Space, or a right click on the caption).
  HMENU sys = GetSystemMenu(FHandle, FALSE);
  AppendMenuW(sys, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(sys, MF_STRING, kSysSettings, L"&Settings...");
}

void TfrmVantrelDesktopMonitor::ApplyDpi(UINT dpi) {
  FDpi = dpi;
  if (FFont) DeleteObject(FFont);
  FFont = MakeMessageFont(dpi, kMonitorFontPx, FW_NORMAL);
  FitWindow();
}

void TfrmVantrelDesktopMonitor::FitWindow() {
  const int height = kMonitorClientHeight + (FStripShown ? kJobStripHeight : 0);
  const RECT r = WindowRectForClient(Scale(kMonitorClientWidth, FDpi), Scale(height, FDpi), kStyle, kExStyle, FDpi);
  SetWindowPos(FHandle, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

IMonitorConnection* TfrmVantrelDesktopMonitor::ClientModule1() const {
  return FClientModule1 ? FClientModule1->Get() : nullptr;
}

void TfrmVantrelDesktopMonitor::FormShow() {
  FPlace.Restore(FContext.Settings, WindowPlace(), [this](TWindowPoint p) {
    SetWindowPos(FHandle, nullptr, p.X, p.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  });
}

TWindowPoint TfrmVantrelDesktopMonitor::WindowPlace() const {
  RECT r;
  GetWindowRect(FHandle, &r);
  return {r.left, r.top};
}

void TfrmVantrelDesktopMonitor::FormClose() {
  KillTimer(FHandle, tmrJobProgress);
  KillTimer(FHandle, FloatAnimation1);
  FGate.Close();
  if (FClientModule1) FClientModule1->Release();
  if (FBalloon) FBalloon->Remove();
}

void TfrmVantrelDesktopMonitor::SetRefreshInterval(int seconds) {
  FPoll.SetInterval(PollIntervalMs(seconds));
  KillTimer(FHandle, tmrJobProgress);
  SetTimer(FHandle, tmrJobProgress, UINT(std::max(1, PollIntervalMs(seconds))), nullptr);
}

void TfrmVantrelDesktopMonitor::tmrJobProgressTimer() {
  std::optional<TJobProgressRequest> request = FPoll.Tick(Settings(), ClientModule1());
  if (!request) return;
  auto thread = std::make_shared<TJobProgressThread>(FContext.Factory, std::move(*request));
  TJobProgressThread::Start(thread, FGate, [this](TJobProgressThread& t) { JobProgressThreadTerminate(t); });
}

void TfrmVantrelDesktopMonitor::JobProgressThreadTerminate(TJobProgressThread& thread) {
  if (FPoll.Complete(thread.Result()) && FPicture.LoadFromBytes(thread.MS())) {
    FPatienceVisible = false;
    InvalidateRect(FHandle, nullptr, FALSE);
    UpdateWindow(FHandle);
  }
  if (std::exception_ptr refused = FPoll.RefusedPicture()) Guarded([&] { std::rethrow_exception(refused); });
  ShowJobStrip();
  if (std::exception_ptr lost = FPoll.LostServer()) {
    Guarded([&] { std::rethrow_exception(lost); });
    // The panel stays while the server stays away.
    KillTimer(FHandle, FloatAnimation1);
  } else if (FPoll.Recovered() && FErrorOpacity > 0) {
    // The server answers again: the held panel fades now.
    FErrorFading = false;
    FloatAnimation1Step();
  }
}

// The window grows by the line while the server tells the job's state; a server that does not
// leaves the window as it always was.
void TfrmVantrelDesktopMonitor::ShowJobStrip() {
  const TJobStrip& strip = FPoll.JobStrip();
  const bool shown = !strip.State.empty();
  std::wstring text = ToWide(strip.Text);
  if (shown != FStripShown) {
    FStripShown = shown;
    FitWindow();
  }
  if (text != FStripText) {
    FStripText = std::move(text);
    const RECT line = StripRect();
    InvalidateRect(FHandle, &line, FALSE);
  }
  const TJobAlert alert = FPoll.Alert();
  if (alert == TJobAlert::None) return;
  if (Settings().JobNotifications()) {
    const std::string title = JobAlertTitle(alert);
    const bool shown = FBalloon->Show(title, strip.Text);
    EchoJobAlert(std::string("balloon ") + (shown ? "1 " : "0 ") + title + ": " + strip.Text);
  }
  if (Settings().JobSound()) EchoJobAlert(std::string("beep ") + (MessageBeep(MB_ICONINFORMATION) ? "1" : "0"));
}

void TfrmVantrelDesktopMonitor::btnMenuClick() { TfrmMonitorSettings::PrepareForm(this); }

void TfrmVantrelDesktopMonitor::DisplayMessage(const std::string& msg) {
  FErrorText = msg;
  FErrorOpacity = kErrorPanelOpacity;
  FErrorFading = false;
  InvalidateRect(FHandle, nullptr, FALSE);
  UpdateWindow(FHandle);
  // The hold starts again: 3 s at 0.7, then the fade.
  SetTimer(FHandle, FloatAnimation1, kErrorPanelHoldMs, nullptr);
}

void TfrmVantrelDesktopMonitor::FloatAnimation1Step() {
  const ULONGLONG now = GetTickCount64();
  if (!FErrorFading) {
    FErrorFading = true;
    FFadeStart = now;
    SetTimer(FHandle, FloatAnimation1, kFadeStepMs, nullptr);
  }
  const double t = double(now - FFadeStart) / kErrorPanelFadeMs;
  FErrorOpacity = t >= 1 ? 0 : kErrorPanelOpacity * (1 - t);
  if (FErrorOpacity <= 0) KillTimer(FHandle, FloatAnimation1);
  InvalidateRect(FHandle, nullptr, FALSE);
}

void TfrmVantrelDesktopMonitor::ApplicationException(const std::exception& e) {
  TMonitorErrorReport report = DescribeMonitorError(e);
  if (report.Reconnect && ClientModule1()) FClientModule1->Recreate();
  if (report.Show) DisplayMessage(report.Text);
}

void TfrmVantrelDesktopMonitor::Guarded(const std::function<void()>& handler) {
  RunGuarded(handler, [this](const std::exception& e) { ApplicationException(e); });
}

RECT TfrmVantrelDesktopMonitor::ClientRectOf() const {
  RECT r;
  GetClientRect(FHandle, &r);
  return r;
}

RECT TfrmVantrelDesktopMonitor::PictureArea() const {
  RECT c = ClientRectOf();
  c.bottom = std::min(c.bottom, c.top + Scale(kMonitorClientHeight, FDpi));
  return c;
}

RECT TfrmVantrelDesktopMonitor::StripRect() const {
  const RECT c = ClientRectOf();
  const int pad = Scale(kMonitorPadding, FDpi);
  return {c.left + pad, PictureArea().bottom, c.right - pad, c.bottom};
}

RECT TfrmVantrelDesktopMonitor::GearRect() const {
  const RECT c = PictureArea();
  const int pad = Scale(kMonitorPadding, FDpi);
  return {c.right - pad - Scale(kGearWidth, FDpi), c.top + pad, c.right - pad, c.bottom - pad};
}

RECT TfrmVantrelDesktopMonitor::ImageRect() const {
  const RECT c = PictureArea();
  const int pad = Scale(kMonitorPadding, FDpi);
  return {c.left + pad, c.top + pad, GearRect().left - pad, c.bottom - pad};
}

void TfrmVantrelDesktopMonitor::Paint(HDC dc) {
  const RECT c = ClientRectOf();
  const int w = c.right - c.left, h = c.bottom - c.top;
  // Drawn off screen and copied in one step: no flicker.
  HDC buf = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, std::max(w, 1), std::max(h, 1));
  HGDIOBJ oldBmp = SelectObject(buf, bmp);
  HBRUSH ground = CreateSolidBrush(kGround);
  FillRect(buf, &c, ground);
  DeleteObject(ground);

  FPicture.Draw(buf, ImageRect());
  DrawGear(buf, GearRect(), kGround, FGearDown ? RGB(0xDD, 0xDD, 0xDD) : RGB(0xFF, 0xFF, 0xFF));

  HGDIOBJ oldFont = SelectObject(buf, FFont);
  SetBkMode(buf, TRANSPARENT);
  const RECT area = PictureArea();
  if (FPatienceVisible) {
    const int pw = Scale(kPatienceWidth, FDpi), ph = Scale(kPatienceHeight, FDpi), ah = area.bottom - area.top;
    RECT label{(w - pw) / 2, (ah - ph) / 2, (w - pw) / 2 + pw, (ah - ph) / 2 + ph};
    const std::wstring text = ToWide(kConnectionPatienceText);
    RECT measure = label;
    DrawTextW(buf, text.c_str(), -1, &measure, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    label.top += std::max(0L, (ph - (measure.bottom - measure.top)) / 2);
    SetTextColor(buf, kPatienceColour);
    DrawTextW(buf, text.c_str(), -1, &label, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  }
  if (FStripShown) {
    RECT line = StripRect();
    SetTextColor(buf, kStripColour);
    DrawTextW(buf, FStripText.c_str(), -1, &line, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  SelectObject(buf, oldFont);
  if (FErrorOpacity > 0) PaintErrorPanel(buf, area);

  BitBlt(dc, 0, 0, w, h, buf, 0, 0, SRCCOPY);
  SelectObject(buf, oldBmp);
  DeleteObject(bmp);
  DeleteDC(buf);
}

void TfrmVantrelDesktopMonitor::PaintErrorPanel(HDC dc, const RECT& client) {
  const int pad = Scale(kMonitorPadding, FDpi);
  const RECT area{client.left + pad, client.top + pad, client.right - pad, client.bottom - pad};
  const int w = area.right - area.left, h = area.bottom - area.top;
  if (w <= 0 || h <= 0) return;
  HDC panel = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ oldBmp = SelectObject(panel, bmp);
  RECT all{0, 0, w, h};
  HBRUSH fill = CreateSolidBrush(kErrorColour);
  FillRect(panel, &all, fill);
  DeleteObject(fill);
  RECT textRect{Scale(2, FDpi), 0, w - Scale(2, FDpi), h};
  FitErrorText(panel, textRect.right - textRect.left, h);
  HGDIOBJ oldFont = SelectObject(panel, FErrorFont);
  SetBkMode(panel, TRANSPARENT);
  SetTextColor(panel, RGB(0xFF, 0xFF, 0xFF));
  const std::wstring& text = FErrorShown;
  RECT measure = textRect;
  DrawTextW(panel, text.c_str(), -1, &measure, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  textRect.top = std::max(0L, (h - (measure.bottom - measure.top)) / 2);
  DrawTextW(panel, text.c_str(), -1, &textRect, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(panel, oldFont);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, BYTE(std::clamp(FErrorOpacity, 0.0, 1.0) * 255 + 0.5), 0};
  GdiAlphaBlend(dc, area.left, area.top, w, h, panel, 0, 0, w, h, blend);
  SelectObject(panel, oldBmp);
  DeleteObject(bmp);
  DeleteDC(panel);
}

void TfrmVantrelDesktopMonitor::FitErrorText(HDC dc, int w, int h) {
  if (FErrorFont && FErrorFitText == FErrorText && FErrorFitDpi == FDpi) return;
  // The largest type in which the text fits the panel, the text shortened when none does.
  const TPanelText shown = FitPanelText(FErrorText, [&](const std::string& text, int px) {
    HFONT font = MakeMessageFont(FDpi, px, FW_NORMAL);
    HGDIOBJ old = SelectObject(dc, font);
    const std::wstring wide = ToWide(text);
    RECT need{0, 0, w, h};
    DrawTextW(dc, wide.c_str(), -1, &need, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    SelectObject(dc, old);
    DeleteObject(font);
    return need.right <= w && need.bottom <= h;
  });
  if (FErrorFont) DeleteObject(FErrorFont);
  FErrorFont = MakeMessageFont(FDpi, shown.FontPx, FW_NORMAL);
  FErrorShown = ToWide(shown.Text);
  FErrorFitText = FErrorText;
  FErrorFitDpi = FDpi;
}

LRESULT CALLBACK TfrmVantrelDesktopMonitor::WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TfrmVantrelDesktopMonitor*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(wnd, msg, wParam, lParam);
  // Errors that escape a handler go to the application-wide handler.
  LRESULT result = 0;
  self->Guarded([&] { result = self->HandleMessage(msg, wParam, lParam); });
  return result;
}

LRESULT TfrmVantrelDesktopMonitor::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(FHandle, &ps);
      Paint(dc);
      EndPaint(FHandle, &ps);
      return 0;
    }
    case WM_TIMER:
      if (wParam == tmrJobProgress) tmrJobProgressTimer();
      if (wParam == FloatAnimation1) FloatAnimation1Step();
      return 0;
    case WM_RUNCOMPLETIONS: FGate.RunPending(); return 0;
    case WM_SETCURSOR: {
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(FHandle, &p);
      const RECT gear = GearRect();
      if (LOWORD(lParam) == HTCLIENT && PtInRect(&gear, p)) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    }
    case WM_LBUTTONDOWN: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const RECT gear = GearRect();
      if (PtInRect(&gear, p)) {
        FGearDown = true;
        SetCapture(FHandle);
        InvalidateRect(FHandle, &gear, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!FGearDown) return 0;
      FGearDown = false;
      ReleaseCapture();
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const RECT gear = GearRect();
      InvalidateRect(FHandle, &gear, FALSE);
      if (PtInRect(&gear, p)) PostMessageW(FHandle, WM_COMMAND, monitorids::cmdSettings, 0);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (FGearDown) {
        FGearDown = false;
        InvalidateRect(FHandle, nullptr, FALSE);
      }
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == monitorids::cmdSettings && !FSettingsDialog) Guarded([this] { btnMenuClick(); });
      return 0;
    case WM_MOVE: Guarded([this] { FPlace.Moved(FContext.Settings, WindowPlace()); }); return 0;
    case 0x02E0: {  // WM_DPICHANGED: the window moved to a monitor of another scale
      FDpi = HIWORD(wParam);
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      ApplyDpi(FDpi);
      SetWindowPos(FHandle, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      InvalidateRect(FHandle, nullptr, FALSE);
      return 0;
    }
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == kSysSettings) {
        PostMessageW(FHandle, WM_COMMAND, monitorids::cmdSettings, 0);
        return 0;
      }
      break;
    case WM_CLOSE: DestroyWindow(FHandle); return 0;
    case WM_DESTROY:
      FormClose();
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
      FHandle = nullptr;
      return 0;
  }
  return DefWindowProcW(FHandle, msg, wParam, lParam);
}

}  // namespace vantrel
