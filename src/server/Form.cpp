#include "server/Form.h"

#include <uxtheme.h>

#include <algorithm>
#include <stdexcept>

#include "core/serverbase/VantrelConsts.h"
#include "server/ServerStyles.h"
#include "server/ServerIds.h"
#include "win32/Win32Text.h"

namespace vantrel {

TForm::TForm(TFormContext context) : FContext(std::move(context)) { LiveForms().push_back(this); }

TForm::~TForm() {
  auto& live = LiveForms();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (FHandle && IsWindow(FHandle)) {
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
  }
}

std::vector<TForm::TModalState>& TForm::ModalStack() {
  static std::vector<TModalState> stack;
  return stack;
}

std::vector<TForm*>& TForm::LiveForms() {
  static std::vector<TForm*> forms;
  return forms;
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
    wc.hIcon = FContext.Icon;
    wc.lpszClassName = className;
    RegisterClassExW(&wc);
  }
  FStyle = style, FExStyle = exStyle, FCentered = center;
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
  // A window that appears while a modal window is open waits for it like the others.
  if (FHandle && !ModalStack().empty()) {
    EnableWindow(FHandle, FALSE);
    ModalStack().back().Disabled.push_back(FHandle);
  }
}

void TForm::SetClientSize(int clientW, int clientH) {
  RECT r{0, 0, clientW, clientH};
  AdjustWindowRectEx(&r, FStyle, FALSE, FExStyle);
  const int w = r.right - r.left, h = r.bottom - r.top;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int x = 0, y = 0;
  if (FCentered) {
    x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  } else {
    flags |= SWP_NOMOVE;
  }
  SetWindowPos(FHandle, nullptr, x, y, w, h, flags);
}

HWND TForm::AddControl(const wchar_t* cls, const std::wstring& text, DWORD style, const TBox& box, int id,
                       DWORD exStyle) {
  HWND c = CreateWindowExW(exStyle, cls, text.c_str(), style | WS_CHILD, box.X, box.Y, box.W, box.H, FHandle,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
  return c;
}

HWND TForm::AddCheckBox(const std::wstring& text, DWORD style, const TBox& box, int id) {
  HWND c = AddControl(L"BUTTON", text, style | BS_AUTOCHECKBOX, box, id);
  FCheckBoxes.push_back(c);
  ThemeCheckBoxes();
  return c;
}

void TForm::ThemeCheckBoxes() {
  const bool skinned = TStyleManager::Skinned();
  for (HWND c : FCheckBoxes)
    if (IsWindow(c)) SetWindowTheme(c, skinned ? L" " : nullptr, skinned ? L" " : nullptr);
}

void TForm::Place(HWND control, const TBox& box) { MoveWindow(control, box.X, box.Y, box.W, box.H, TRUE); }

HWND TForm::AddActivityWarning(const TBox& box, bool visible, int id) {
  const std::wstring text = ToWide(ActivityWarningText);
  // One line centred in the panel when it fits, otherwise wrapped from the top.
  HDC dc = GetDC(FHandle);
  HGDIOBJ old = SelectObject(dc, BoldFont());
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(FHandle, dc);
  const DWORD lines = size.cx <= box.W ? SS_CENTERIMAGE : 0;
  pnlWarning = AddControl(L"STATIC", text, SS_CENTER | SS_NOPREFIX | lines | (visible ? WS_VISIBLE : 0), box, id);
  SendMessageW(pnlWarning, WM_SETFONT, reinterpret_cast<WPARAM>(BoldFont()), FALSE);
  return pnlWarning;
}

void TForm::Show() {
  ShowWindow(FHandle, SW_SHOW);
  SetForegroundWindow(FHandle);
  BringWindowToTop(FHandle);
  if (FActiveControl && IsWindowEnabled(FActiveControl)) SetFocus(FActiveControl);
}

void TForm::Hide() { ShowWindow(FHandle, SW_HIDE); }

void TForm::Close() { SendMessageW(FHandle, WM_CLOSE, 0, 0); }

int TForm::ShowModal() {
  HWND owner = GetWindow(FHandle, GW_OWNER);
  HWND previous = GetActiveWindow();
  // This window was perhaps disabled as one created during another modal showing: it is the modal
  // one now.
  for (TModalState& outer : ModalStack()) {
    auto& d = outer.Disabled;
    d.erase(std::remove(d.begin(), d.end(), FHandle), d.end());
  }
  EnableWindow(FHandle, TRUE);
  // Every other top-level window of the program, shown or hidden, is disabled meanwhile.
  struct TCollect {
    HWND Self;
    std::vector<HWND> Found;
  } collect{FHandle, {}};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM p) -> BOOL {
        auto* c = reinterpret_cast<TCollect*>(p);
        if (w != c->Self && IsWindowEnabled(w)) c->Found.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&collect));
  for (HWND w : collect.Found) EnableWindow(w, FALSE);
  ModalStack().push_back(TModalState{this, std::move(collect.Found)});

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
  std::vector<HWND> disabled = std::move(ModalStack().back().Disabled);
  ModalStack().pop_back();
  for (HWND w : disabled)
    if (IsWindow(w)) EnableWindow(w, TRUE);
  if (IsWindow(FHandle)) ShowWindow(FHandle, SW_HIDE);
  HWND back = previous && previous != FHandle && IsWindow(previous) && IsWindowVisible(previous) ? previous : owner;
  if (back && IsWindowVisible(back)) SetActiveWindow(back);
  return FModalResult;
}

void TForm::RestyleAll() {
  for (TForm* f : LiveForms())
    if (f->FHandle) {
      f->ThemeCheckBoxes();
      f->StyleChanged();
    }
  TStyleManager::RestyleAllWindows();
}

void TForm::ShowModalForms() {
  for (const TModalState& m : ModalStack())
    if (m.Form->FHandle) m.Form->Show();
}

void TForm::UsableWhileModal() {
  if (!FHandle) return;
  for (TModalState& m : ModalStack()) {
    auto& d = m.Disabled;
    d.erase(std::remove(d.begin(), d.end(), FHandle), d.end());
  }
  EnableWindow(FHandle, TRUE);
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
      if (reinterpret_cast<HWND>(lParam) == pnlWarning && pnlWarning)
        return TStyleManager::WarningColors(reinterpret_cast<HDC>(wParam));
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
    if (self->FContext.OnError) self->FContext.OnError(e);
  } catch (...) {
    if (self->FContext.OnError) self->FContext.OnError(std::runtime_error("Unknown error"));
  }
  return 0;
}

}  // namespace vantrel
