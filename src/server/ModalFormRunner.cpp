#include "server/ModalFormRunner.h"

#include "core/serverbase/VantrelConsts.h"
#include "win32/Win32Text.h"

namespace vantrel {

void RunModal(HWND hwnd, HWND owner, const bool& done, HWND firstFocus) {
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  if (firstFocus) SetFocus(firstFocus);
  MSG msg;
  while (!done) {
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0) {
      PostQuitMessage(int(msg.wParam));
      break;
    }
    if (r < 0) break;
    if (IsDialogMessageW(hwnd, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  ShowWindow(hwnd, SW_HIDE);
  if (owner && IsWindowVisible(owner)) SetForegroundWindow(owner);
}

HFONT FormFont() {
  static HFONT font = [] {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof m;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return CreateFontIndirectW(&m.lfMessageFont);
    return HFONT(GetStockObject(DEFAULT_GUI_FONT));
  }();
  return font;
}

void CenterOnScreen(HWND hwnd) {
  RECT r, work;
  GetWindowRect(hwnd, &r);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  int w = r.right - r.left, h = r.bottom - r.top;
  SetWindowPos(hwnd, nullptr, work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2, 0,
               0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND CreateFormWindow(const wchar_t* cls, const wchar_t* caption, int clientWidth, int clientHeight, HWND owner,
                      void* self) {
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  RECT r{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  HWND h = CreateWindowExW(exStyle, cls, caption, style, 0, 0, r.right - r.left, r.bottom - r.top, owner, nullptr,
                           GetModuleHandleW(nullptr), self);
  if (h) CenterOnScreen(h);
  return h;
}

HWND CreateChild(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id,
                 DWORD exStyle) {
  HWND c = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(c, WM_SETFONT, WPARAM(FormFont()), TRUE);
  return c;
}

namespace {
HBRUSH WarningBrush() {
  static HBRUSH b = CreateSolidBrush(RGB(0xD0, 0x10, 0x10));
  return b;
}
HFONT WarningFont() {
  static HFONT f = [] {
    LOGFONTW lf{};
    GetObjectW(FormFont(), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&lf);
  }();
  return f;
}
}  // namespace

HWND CreateActivityWarning(HWND parent, int x, int y, int w, int h, int id) {
  HWND p = CreateChild(parent, L"STATIC", ToWide(ActivityWarningText).c_str(), SS_CENTER | SS_NOPREFIX, x, y, w, h, id);
  SendMessageW(p, WM_SETFONT, WPARAM(WarningFont()), TRUE);
  return p;
}

HBRUSH ActivityWarningColor(HWND ctl, HDC dc, HWND panel) {
  if (ctl != panel) return nullptr;
  SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
  SetBkColor(dc, RGB(0xD0, 0x10, 0x10));
  return WarningBrush();
}

bool HandleActivityMessage(UINT msg, HWND panel) {
  if (msg == VQX_APP_ACTIVATED) ShowWindow(panel, SW_SHOW);
  else if (msg == VQX_APP_DEACTIVATED) ShowWindow(panel, SW_HIDE);
  else return false;
  return true;
}

}  // namespace vantrel
