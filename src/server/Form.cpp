#include "server/Form.h"

#include <exception>

#include "core/serverbase/VantrelConsts.h"
#include "server/ServerApp.h"
#include "server/ServerStyles.h"
#include "win32/Win32Text.h"

namespace vantrel {

TForm::~TForm() {
  if (FHandle && IsWindow(FHandle)) {
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
  }
}

HFONT TForm::DefaultFont() {
  static HFONT font = [] {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof m;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
    return CreateFontIndirectW(&m.lfMessageFont);
  }();
  return font;
}

HFONT TForm::BoldFont() {
  static HFONT font = [] {
    LOGFONTW lf{};
    GetObjectW(DefaultFont(), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&lf);
  }();
  return font;
}

void TForm::CreateForm(const wchar_t* className, const std::wstring& caption, DWORD style, DWORD exStyle, int clientW,
                       int clientH, HWND owner, bool center) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExW(inst, className, &wc)) {
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = StaticWndProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = TServerApp::Get().Icon();
    wc.lpszClassName = className;
    RegisterClassExW(&wc);
  }
  RECT r{0, 0, clientW, clientH};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  if (center) {
    x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  }
  CreateWindowExW(exStyle | WS_EX_CONTROLPARENT, className, caption.c_str(), style, x, y, w, h, owner, nullptr, inst,
                  this);
}

HWND TForm::AddControl(const wchar_t* cls, const std::wstring& text, DWORD style, int x, int y, int w, int h, int id,
                       DWORD exStyle) {
  HWND c = CreateWindowExW(exStyle, cls, text.c_str(), style | WS_CHILD, x, y, w, h, FHandle,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
  return c;
}

HWND TForm::AddActivityWarning(int x, int y, int w, int h, bool visible) {
  pnlWarning = AddControl(L"STATIC", ToWide(ActivityWarningText), SS_CENTER | SS_CENTERIMAGE | (visible ? WS_VISIBLE : 0),
                          x, y, w, h, 0);
  SendMessageW(pnlWarning, WM_SETFONT, reinterpret_cast<WPARAM>(BoldFont()), FALSE);
  return pnlWarning;
}

void TForm::Show() {
  ShowWindow(FHandle, SW_SHOW);
  SetForegroundWindow(FHandle);
  BringWindowToTop(FHandle);
}

void TForm::Hide() { ShowWindow(FHandle, SW_HIDE); }

void TForm::Close() { SendMessageW(FHandle, WM_CLOSE, 0, 0); }

int TForm::ShowModal() {
  HWND owner = GetWindow(FHandle, GW_OWNER);
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  FModalResult = 0;
  FInModal = true;
  Show();
  MSG msg;
  while (FModalResult == 0 && IsWindow(FHandle)) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(int(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (!IsDialogMessageW(FHandle, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  FInModal = false;
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  if (IsWindow(FHandle)) ShowWindow(FHandle, SW_HIDE);
  if (owner) SetActiveWindow(owner);
  return FModalResult;
}

LRESULT TForm::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case VQX_APP_ACTIVATED:
      if (pnlWarning) ShowWindow(pnlWarning, SW_SHOW);
      return 0;
    case VQX_APP_DEACTIVATED:
      if (pnlWarning) ShowWindow(pnlWarning, SW_HIDE);
      return 0;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == pnlWarning && pnlWarning) return TStyleManager::WarningColors(reinterpret_cast<HDC>(wParam));
      [[fallthrough]];
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT: {
      LRESULT r = TStyleManager::CtlColor(msg, reinterpret_cast<HDC>(wParam));
      if (r) return r;
      break;
    }
    case WM_ERASEBKGND:
      if (TStyleManager::EraseBackground(FHandle, reinterpret_cast<HDC>(wParam))) return 1;
      break;
    case WM_CLOSE:
      if (FInModal) {
        FModalResult = IDCANCEL;
        return 0;
      }
      break;
  }
  return DefWindowProcW(FHandle, msg, wParam, lParam);
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) { return DefaultHandler(msg, wParam, lParam); }

LRESULT CALLBACK TForm::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TForm* self = reinterpret_cast<TForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    self = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->FHandle = hwnd;
  }
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  try {
    return self->WndProc(msg, wParam, lParam);
  } catch (const std::exception& e) {
    TServerApp::Get().ApplicationException(e);
  } catch (...) {
    TServerApp::Get().ApplicationException(std::runtime_error("Unknown error"));
  }
  return 0;
}

}  // namespace vantrel
