// Test probe: work handed to the user-interface thread while a message box is answered by a sent
// click, as the server's approval question is answered by automation (the Wine tests' driver does
// the same). The box's loop ends inside its wait for the next message; the wake-up of work posted
// just before is then taken from the queue and dropped unseen.
//
//   VantrelHandOverProbe
//
// The user-interface thread opens the box; a timer inside the box's loop holds the thread while a
// worker posts work A and queues the click (SendNotifyMessage: a sent message that does not wait).
// After the box, work B is posted. Prints two lines:
//   after-box A=<0|1>           whether A had run when the box had closed
//   ran AB | ran ... | timeout  the order work ran in once B was posted
// Exit code 0 when A and B both ran, A first, within 5 s of B's post.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "win32/Win32UiDispatcher.h"

using namespace vantrel;

namespace {

const wchar_t* const BoxCaption = L"VantrelHandOverProbe";
HANDLE HoldingEvent = nullptr;  // the timer holds the user-interface thread
HANDLE ClickQueued = nullptr;   // the worker has posted A and queued the click

void CALLBACK HoldOnce(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  SetEvent(HoldingEvent);
  WaitForSingleObject(ClickQueued, 10000);
}

HWND FindYesButton() {
  for (int i = 0; i < 1000; ++i) {
    if (HWND box = FindWindowW(L"#32770", BoxCaption))
      if (HWND yes = GetDlgItem(box, IDYES)) return yes;
    Sleep(10);
  }
  return nullptr;
}

}  // namespace

int wmain() {
  HoldingEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ClickQueued = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  TWin32UiDispatcher ui;
  std::string ran;  // user-interface thread only

  std::thread worker([&] {
    HWND yes = FindYesButton();
    if (!yes || WaitForSingleObject(HoldingEvent, 10000) != WAIT_OBJECT_0) {
      std::printf("no box\n");
      std::fflush(stdout);
      ExitProcess(2);
    }
    ui.Post([&] { ran += 'A'; });
    SendNotifyMessageW(yes, BM_CLICK, 0, 0);
    SetEvent(ClickQueued);
  });
  SetTimer(nullptr, 0, 50, HoldOnce);
  MessageBoxW(nullptr, L"Hand-over probe", BoxCaption, MB_YESNO);
  worker.join();
  std::printf("after-box A=%d\n", ran.find('A') != std::string::npos ? 1 : 0);

  ui.Post([&] { ran += 'B'; });
  const DWORD until = GetTickCount() + 5000;
  const UINT_PTR tick = SetTimer(nullptr, 0, 50, nullptr);
  MSG msg;
  while (ran.find('B') == std::string::npos && GetTickCount() < until && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, tick);
  std::printf("%s\n", ran.find('B') == std::string::npos ? "timeout" : ("ran " + ran).c_str());
  std::fflush(stdout);
  return ran == "AB" ? 0 : 1;
}
