// A stand-in KeyPad window for the finder tests: VantrelKeypadProbe TITLE X Y opens a 300 x 200
// window of class "ThunderRT6FormDC" with a button "Enter" at client 20,20 (100 x 40), filled
// with a plain colour, until it is closed.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {
LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}
}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, LPWSTR, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring title = argc > 1 ? argv[1] : L"KeyPad";
  int x = argc > 2 ? _wtoi(argv[2]) : 40, y = argc > 3 ? _wtoi(argv[3]) : 40;
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = CreateSolidBrush(RGB(0x20, 0x60, 0xA0));
  wc.lpszClassName = L"ThunderRT6FormDC";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, x,
                           y, 300, 200, nullptr, nullptr, inst, nullptr);
  CreateWindowExW(0, L"BUTTON", L"Enter", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 100, 40, h, nullptr, inst,
                  nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
