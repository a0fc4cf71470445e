#include "standin/StandInForms.h"
#include "standin/StandInKeyLog.h"

namespace vantrel::standin {
namespace {
constexpr UINT_PTR tmrClose = 1;
}

TStandInKeypadForm& KeypadForm() {
  static TStandInKeypadForm f;
  return f;
}

void TStandInKeypadForm::Open(const TOptions& options, HWND owner) {
  if (FHandle) return;
  FOptions = options;
  FOwner = owner;
  // To the right of the main window, so the job progress stays uncovered.
  FHandle = CreateForm(&Handler, owner, L"KeyPad", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 460, 0, 260, 170);
  CreateChild(L"Static", L"D: fixed distance   J: jog mode   Esc: close", 0, 10, 10, 230, 20, FHandle);
  FFixed = CreateChild(L"Static", L"", 0, 10, 40, 230, 20, FHandle);
  FJogMode = CreateChild(L"Static", L"", 0, 10, 66, 230, 20, FHandle);
  Show();
  ShowWindow(FHandle, SW_SHOW);
  SetForegroundWindow(FHandle);
  SetFocus(FHandle);
  KeyLog().Event("keypad-open");
}

void TStandInKeypadForm::Show() {
  SetWindowTextW(FFixed, FFixedOn ? L"Fixed distance: On" : L"Fixed distance: Off");
  SetWindowTextW(FJogMode, FStepJog ? L"Jog: Step" : L"Jog: Continuous");
}

void TStandInKeypadForm::Close() {
  if (!FHandle) return;
  HWND h = FHandle;
  FHandle = nullptr;
  DestroyWindow(h);
  KeyLog().Event("keypad-closed");
  // Activation must come back to the main window (not to some other program's window).
  MainForm().BringToFront();
}

void TStandInKeypadForm::Key(unsigned vk, bool down) {
  if (!down) return;
  if (vk == 'D') {
    FFixedOn = !FFixedOn;
    KeyLog().Event(FFixedOn ? "keypad-fixed on" : "keypad-fixed off");
  } else if (vk == 'J') {
    FStepJog = !FStepJog;
    KeyLog().Event(FStepJog ? "keypad-jog step" : "keypad-jog continuous");
  } else if (vk == VK_ESCAPE) {
    if (FOptions.KeypadNeverCloses) {
      KeyLog().Event("keypad-stays");
    } else if (FOptions.KeypadCloseDelayMs) {
      SetTimer(FHandle, tmrClose, FOptions.KeypadCloseDelayMs, nullptr);
    } else {
      Close();
    }
    return;
  }
  Show();
}

LRESULT TStandInKeypadForm::Handler(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TStandInKeypadForm& f = KeypadForm();
  switch (msg) {
    case WM_TIMER:
      if (wParam == tmrClose) {
        KillTimer(hwnd, tmrClose);
        f.Close();
      }
      return 0;
    case WM_CLOSE: f.Close(); return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace vantrel::standin
