// Stand-in for the control software: the windows, keys and reactions that the server relies on,
// with a log of every key event it receives. For tests and demonstrations on machines without the
// real control software.
#include <windows.h>

#include "standin/StandInForms.h"
#include "standin/StandInKeyLog.h"
#include "standin/StandInOptions.h"
#include "standin/StandInProgressControl.h"

using namespace vantrel::standin;

namespace {

bool Within(HWND window, HWND target) { return window && (target == window || IsChild(window, target)); }

// Every key message of the program, whichever of its windows has the focus.
void RouteKey(const MSG& msg) {
  bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  unsigned vk = unsigned(msg.wParam);
  KeyLog().Key(msg.time, down, vk);
  if (IsJogKey(vk)) {
    MainForm().Jog(vk, down);
    return;
  }
  if (Within(KeypadForm().Handle(), msg.hwnd)) KeypadForm().Key(vk, down);
  else if (Within(ToolDialog().Handle(), msg.hwnd)) ToolDialog().Key(vk, down);
  else MainForm().Key(vk, down, msg.time);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  TOptions options = ParseOptions(__argc, __wargv);
  KeyLog().Open(options.LogPath);
  RegisterFormClass(instance);
  RegisterUserControlClass(instance);
  MainForm().Create(options);
  KeyLog().Event("started");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_KEYUP:
      case WM_SYSKEYDOWN:
      case WM_SYSKEYUP: RouteKey(msg); continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KeyLog().Event("ended");
  return 0;
}
