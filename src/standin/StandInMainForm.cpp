#include <cstdio>
#include <cstring>
#include <string>

#include "standin/StandInForms.h"
#include "standin/StandInKeyLog.h"
#include "standin/StandInProgressControl.h"

namespace vantrel::standin {
namespace {

constexpr UINT_PTR tmrJog = 1, tmrJob = 2, tmrToolDialog = 3;
constexpr DWORD PairTimeoutMs = 3000;
constexpr double JogStep = 0.05;  // per 50 ms tick while a jog key is held
constexpr unsigned LinesPerSecond = 17;

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(cs->lpCreateParams));
  }
  auto handler = reinterpret_cast<TFormHandler>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (handler) return handler(hwnd, msg, wParam, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

TStandInMainForm& MainForm() {
  static TStandInMainForm f;
  return f;
}

void RegisterFormClass(HINSTANCE instance) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = FormProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = FormClass;
  RegisterClassW(&wc);
}

HWND CreateForm(TFormHandler handler, HWND owner, const wchar_t* title, DWORD style, int x, int y, int w, int h) {
  return CreateWindowExW(0, FormClass, title, style, x, y, w, h, owner, nullptr, GetModuleHandleW(nullptr),
                         reinterpret_cast<void*>(handler));
}

HWND CreateChild(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, HWND parent) {
  HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  SendMessageW(c, WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  return c;
}

bool IsJogKey(unsigned vk) { return FindJogKey(uint16_t(vk)) != nullptr; }

void TStandInMainForm::Create(const TOptions& options) {
  FOptions = options;
  FHandle = CreateForm(&Handler, nullptr, options.Title.c_str(),
                       WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 440, 330);
  // The structure the server looks for: the second Button holds two user controls, the second of
  // which is the job progress window.
  HWND b1 = CreateChild(L"Button", L"Position", BS_GROUPBOX, 10, 8, 410, 62, FHandle);
  FPosition = CreateChild(L"Static", L"", 0, 10, 22, 390, 30, b1);
  HWND b2 = CreateChild(L"Button", L"Job", BS_GROUPBOX, 10, 76, 410, 136, FHandle);
  FJobStatus = CreateUserControl(b2, TUserControlKind::Status, 10, 20, 390, 26);
  // With --progress-closes the progress window lives in a form of its own while a job runs.
  if (!options.ProgressCloses) FJobProgress = CreateUserControl(b2, TUserControlKind::Progress, 10, 52, 390, 74);
  FStatus = CreateChild(L"Static", L"Ready", 0, 10, 222, 410, 60, FHandle);
  ShowPosition();
  SetTimer(FHandle, tmrJog, 50, nullptr);
  SetTimer(FHandle, tmrJob, 1000, nullptr);
  ShowWindow(FHandle, SW_SHOW);
  UpdateWindow(FHandle);
  if (options.Foreground) BringToFront();
}

void TStandInMainForm::BringToFront() {
  ShowWindow(FHandle, SW_SHOW);
  SetForegroundWindow(FHandle);
  SetActiveWindow(FHandle);
  SetFocus(FHandle);
  KeyLog().Event("foreground");
}

LRESULT TStandInMainForm::Handler(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TStandInMainForm& f = MainForm();
  switch (msg) {
    case WM_TIMER:
      if (wParam == tmrJog) f.JogTick();
      if (wParam == tmrJob) f.JobTick();
      if (wParam == tmrToolDialog) {
        KillTimer(hwnd, tmrToolDialog);
        ToolDialog().Open(hwnd);
      }
      return 0;
    case SI_FOREGROUND: f.BringToFront(); return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void TStandInMainForm::ShowPosition() {
  std::wstring text;
  for (size_t axis = 0; axis < JogAxisCount; ++axis) {
    const std::string letter = JogAxes[axis].Letter;  // the axis's Neg direction comes first
    wchar_t value[32];
    std::swprintf(value, 32, L" %8.3f", FMachine[axis] - FOffset[axis]);
    text += (axis ? L"   " : L"") + std::wstring(letter.begin(), letter.end()) + value;
  }
  SetWindowTextW(FPosition, text.c_str());
}

void TStandInMainForm::ShowStatus(const wchar_t* text) { SetWindowTextW(FStatus, text); }

void TStandInMainForm::Jog(unsigned vk, bool down) {
  if (vk < 256) FHeld[vk] = down;
}

void TStandInMainForm::JogTick() {
  // The control software's own keys: the unswapped key of each direction of each axis.
  bool moved = false;
  for (const TJogAxisInfo& j : JogAxes) {
    if (!FHeld[j.Key]) continue;
    FMachine[j.AxisIndex] += j.Direction * JogStep;
    moved = true;
  }
  if (moved) ShowPosition();
}

void TStandInMainForm::JobTick() {
  TJobState& j = Job();
  if (!j.Running || j.Paused) return;
  ++j.ElapsedSeconds;
  j.Line += LinesPerSecond;
  if (j.Line >= j.TotalLines) {
    j.Line = j.TotalLines;
    j.Running = false;
    KeyLog().Event("job-finished");
    CloseProgressForm();
  }
  RepaintJob();
}

void TStandInMainForm::RepaintJob() {
  InvalidateRect(FJobStatus, nullptr, FALSE);
  if (FJobProgress) InvalidateRect(FJobProgress, nullptr, FALSE);
}

void TStandInMainForm::NewJob() {
  Job() = TJobState{};
  if (FOptions.JobSeconds) Job().TotalLines = FOptions.JobSeconds * LinesPerSecond;
  Job().Running = true;
  OpenProgressForm();
}

// The form the real program shows while a job runs: the same structure as the main window's (a
// second Button holding two user controls), shown without taking the keyboard from the main window.
void TStandInMainForm::OpenProgressForm() {
  if (!FOptions.ProgressCloses || FProgressForm) return;
  FProgressForm = CreateWindowExW(WS_EX_NOACTIVATE, FormClass, L"Job progress", WS_POPUP | WS_CAPTION, 450, 0, 430, 170,
                                  FHandle, nullptr, GetModuleHandleW(nullptr), nullptr);
  CreateChild(L"Button", L"File", BS_GROUPBOX, 10, 4, 400, 20, FProgressForm);
  HWND b2 = CreateChild(L"Button", L"Progress", BS_GROUPBOX, 10, 26, 400, 110, FProgressForm);
  CreateUserControl(b2, TUserControlKind::Status, 10, 16, 380, 10);
  FJobProgress = CreateUserControl(b2, TUserControlKind::Progress, 10, 30, 380, 74);
  ShowWindow(FProgressForm, SW_SHOWNOACTIVATE);
  KeyLog().Event("progress-opened");
}

void TStandInMainForm::CloseProgressForm() {
  if (!FProgressForm) return;
  DestroyWindow(FProgressForm);
  FProgressForm = nullptr;
  FJobProgress = nullptr;
  KeyLog().Event("progress-closed");
}

void TStandInMainForm::Command(const char* pair) {
  KeyLog().Event(std::string("command ") + pair);
  std::wstring what;
  if (!std::strcmp(pair, "Z2")) {
    FOffset[0] = FMachine[0];
    FOffset[1] = FMachine[1];
    what = L"Zero X and Y";
  } else if (!std::strcmp(pair, "ZZ")) {
    FOffset[2] = FMachine[2];
    what = L"Zero Z";
  } else if (!std::strcmp(pair, "C2")) {
    FOffset[2] = FMachine[2];
    what = L"Zero Z with the touch plate";
  } else if (!std::strcmp(pair, "C3")) {
    FMachine[0] = FMachine[1] = 0;
    what = L"Home X and Y";
  } else if (!std::strcmp(pair, "JH")) {
    FMachine[0] = FOffset[0];
    FMachine[1] = FOffset[1];
    what = L"Jog to work zero";
  } else if (!std::strcmp(pair, "C1")) {
    what = L"Tool change";
    if (!FOptions.NoToolDialog) {
      if (FOptions.ToolDialogDelayMs) SetTimer(FHandle, tmrToolDialog, FOptions.ToolDialogDelayMs, nullptr);
      else ToolDialog().Open(FHandle);
    }
  }
  ShowPosition();
  ShowStatus((L"Last command: " + std::wstring(pair, pair + 2) + L"  " + what).c_str());
}

void TStandInMainForm::Key(unsigned vk, bool down, DWORD timeMs) {
  if (!down) return;
  TJobState& job = Job();
  if (vk == VK_RETURN) {
    if (!job.Running) {
      NewJob();
      KeyLog().Event("job-started");
    } else if (job.Paused) {
      job.Paused = false;
      KeyLog().Event("job-resumed");
    }
    RepaintJob();
    return;
  }
  if (vk == VK_SPACE) {
    if (job.Running) {
      job.Paused = !job.Paused;
      KeyLog().Event(job.Paused ? "job-paused" : "job-resumed");
      InvalidateRect(FJobStatus, nullptr, FALSE);
    }
    return;
  }
  if (vk == VK_ESCAPE) {
    FPending = 0;
    return;
  }
  if (vk == 'K') {
    FPending = 0;
    KeypadForm().Open(FOptions, FHandle);
    return;
  }
  bool letterOrDigit = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
  if (!letterOrDigit) return;
  if (FPending && timeMs - FPendingTime <= PairTimeoutMs) {
    char pair[3] = {FPending, char(vk), 0};
    FPending = 0;
    const char* known[] = {"Z2", "ZZ", "C2", "C3", "JH", "C1"};
    for (const char* k : known) {
      if (!std::strcmp(pair, k)) {
        Command(k);
        return;
      }
    }
  }
  FPending = (vk == 'Z' || vk == 'C' || vk == 'J') ? char(vk) : 0;
  FPendingTime = timeMs;
}

}  // namespace vantrel::standin
