#include "win32/Win32ApprovalBox.h"

#include <windows.h>

#include <vector>

namespace vantrel {

namespace {

constexpr int idIcon = 100, idText = 101, idCode = 102;
constexpr WORD ButtonAtom = 0x0080, StaticAtom = 0x0082;

// A dialog template in memory (DLGTEMPLATE and its items), in dialog units.
class TDialogTemplate {
 public:
  TDialogTemplate(DWORD style, short cx, short cy, const std::wstring& caption) {
    DLGTEMPLATE t{};
    t.style = style | DS_SETFONT;
    t.dwExtendedStyle = WS_EX_TOPMOST;
    t.cx = cx;
    t.cy = cy;
    Add(&t, sizeof t);
    Word(0);  // no menu
    Word(0);  // the dialog class
    Text(caption);
    Word(9);
    Text(L"MS Shell Dlg 2");
  }
  void Item(WORD atom, int id, DWORD style, short x, short y, short cx, short cy, const std::wstring& text) {
    while (FBytes.size() % 4) FBytes.push_back(0);
    DLGITEMTEMPLATE i{};
    i.style = style | WS_CHILD | WS_VISIBLE;
    i.x = x;
    i.y = y;
    i.cx = cx;
    i.cy = cy;
    i.id = WORD(id);
    Add(&i, sizeof i);
    Word(0xFFFF);
    Word(atom);
    Text(text);
    Word(0);  // no creation data
    ++reinterpret_cast<DLGTEMPLATE*>(FBytes.data())->cdit;
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(FBytes.data()); }

 private:
  void Add(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    FBytes.insert(FBytes.end(), b, b + n);
  }
  void Word(WORD w) { Add(&w, sizeof w); }
  void Text(const std::wstring& s) { Add(s.c_str(), (s.size() + 1) * sizeof(wchar_t)); }
  std::vector<unsigned char> FBytes;
};

// The open box of this thread, for the key filter.
thread_local HWND OpenBox = nullptr;

// Keys for the box never reach its controls: Enter, Space and Escape answer No, every other key is
// dropped (no arrow or Tab moves the focus, no letter works as a shortcut).
LRESULT CALLBACK KeyFilter(int code, WPARAM wParam, LPARAM lParam) {
  auto* m = reinterpret_cast<MSG*>(lParam);
  if (code == MSGF_DIALOGBOX && OpenBox && m &&
      (m->message == WM_KEYDOWN || m->message == WM_KEYUP || m->message == WM_CHAR || m->message == WM_DEADCHAR)) {
    if (m->hwnd == OpenBox || IsChild(OpenBox, m->hwnd)) {
      if (m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_SPACE || m->wParam == VK_ESCAPE))
        PostMessageW(OpenBox, WM_COMMAND, IDNO, 0);
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

struct TBoxState {
  std::wstring Code;
  HFONT CodeFont = nullptr;
};

INT_PTR CALLBACK BoxProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* state = reinterpret_cast<TBoxState*>(lParam);
      SetWindowLongPtrW(box, DWLP_USER, lParam);
      OpenBox = box;
      SendDlgItemMessageW(box, idIcon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_QUESTION)), 0);
      HDC dc = GetDC(box);
      const int height = -MulDiv(28, GetDeviceCaps(dc, LOGPIXELSY), 72);
      ReleaseDC(box, dc);
      state->CodeFont = CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas");
      SendDlgItemMessageW(box, idCode, WM_SETFONT, reinterpret_cast<WPARAM>(state->CodeFont), FALSE);
      SendMessageW(box, DM_SETDEFID, IDNO, 0);
      SetFocus(GetDlgItem(box, IDNO));
      SetForegroundWindow(box);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      // Yes only from its button; anything else that ends the box (No, Enter, Escape, the close
      // button, a posted IDNO at exit) answers No.
      switch (LOWORD(wParam)) {
        case IDYES:
          if (HIWORD(wParam) == BN_CLICKED) EndDialog(box, IDYES);
          return TRUE;
        case IDNO:
        case IDOK:
        case IDCANCEL: EndDialog(box, IDNO); return TRUE;
      }
      return FALSE;
    case WM_DESTROY: {
      auto* state = reinterpret_cast<TBoxState*>(GetWindowLongPtrW(box, DWLP_USER));
      if (state && state->CodeFont) DeleteObject(state->CodeFont);
      if (state) state->CodeFont = nullptr;
      if (OpenBox == box) OpenBox = nullptr;
      return FALSE;
    }
  }
  return FALSE;
}

// Every line break a static control shows as one: CR LF.
std::wstring WithLineBreaks(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') {
      out += L"\r\n";
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

TPromptAnswer ShowApprovalBox(const std::wstring& caption, const std::wstring& text, const std::wstring& code) {
  TDialogTemplate t(DS_MODALFRAME | DS_CENTER | DS_SETFOREGROUND | WS_POPUP | WS_CAPTION | WS_SYSMENU, 262, 168,
                    caption);
  t.Item(StaticAtom, idIcon, SS_ICON, 10, 10, 21, 20, L"");
  t.Item(StaticAtom, idText, SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, 40, 10, 212, 88, WithLineBreaks(text));
  t.Item(StaticAtom, idCode, SS_CENTER | SS_NOPREFIX, 40, 102, 212, 34, code);
  // Yes: a group of its own without a tab stop, so neither Tab nor an arrow key moves the focus there.
  t.Item(ButtonAtom, IDYES, BS_PUSHBUTTON | WS_GROUP, 142, 146, 50, 14, L"Yes");
  t.Item(ButtonAtom, IDNO, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 202, 146, 50, 14, L"&No");

  // Modal for the thread's other windows, as a task-modal message box.
  std::vector<HWND> disabled;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM p) -> BOOL {
        if (IsWindowEnabled(w)) reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&disabled));
  for (HWND w : disabled) EnableWindow(w, FALSE);
  TBoxState state{code};
  HHOOK filter = SetWindowsHookExW(WH_MSGFILTER, KeyFilter, nullptr, GetCurrentThreadId());
  const INT_PTR r =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr, BoxProc, reinterpret_cast<LPARAM>(&state));
  if (filter) UnhookWindowsHookEx(filter);
  for (HWND w : disabled) EnableWindow(w, TRUE);
  return r == IDYES ? TPromptAnswer::Yes : TPromptAnswer::No;
}

}  // namespace vantrel
