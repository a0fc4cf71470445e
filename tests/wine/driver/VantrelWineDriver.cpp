// Test driver run under Wine: finds windows, reads them, clicks message-box buttons and posts
// messages, so native tests can drive the Windows programs from the outside.
//
//   windows                                   list top-level windows: hwnd visible class "title"
//   wait CLASS TITLE TIMEOUT_MS               print the window's handle when it exists (* = any)
//   gone CLASS TITLE TIMEOUT_MS               succeed when no such window exists
//   visible CLASS TITLE                       print 1 or 0
//   enabled CLASS TITLE [ID]                  print 1 or 0: whether the window (or its control ID)
//                                             takes input
//   box TEXT TIMEOUT_MS                       print the text of a dialog box whose text contains TEXT
//   click TEXT BUTTON_ID TIMEOUT_MS           click a button of that dialog box; print its text, then
//                                             "tick " and GetTickCount() just before the click
//   post CLASS TITLE MSG WPARAM LPARAM        PostMessageW to the window
//   send CLASS TITLE MSG WPARAM LPARAM        SendMessageW, print the result
//   listbox CLASS TITLE                       print the lines of the window's first list box
//   children CLASS TITLE                      print the child windows: hwnd class "text" visible
//   foreground CLASS TITLE                    make the window the foreground window
//   focus                                     print the foreground window's class and "title", then
//                                             the keyboard focus's class and "text"
//   rect CLASS TITLE                          print the window's screen rectangle
//   client CLASS TITLE                        print the client area's screen origin and size: x y w h
//   controls CLASS TITLE                      print the child controls: id class "text" visible checked
//                                             (a combo box's text is its selected entry)
//   select CLASS TITLE ID TEXT                select TEXT in combo box ID and notify the window
//   settext CLASS TITLE ID TEXT               set the text of control ID
//   setcheck CLASS TITLE ID 0|1               set the check state of check box ID
//   slider CLASS TITLE ID POS                 move track bar ID to POS as a user would (the window
//                                             gets WM_HSCROLL)
//   move CLASS TITLE X Y                      move the window's top-left corner to screen X Y
//   mouse move X Y | down | up                synthesized mouse input (left button) at screen X Y
//   pixel X Y                                 print the screen pixel's colour as RRGGBB
//   screenshot FILE                           save the whole screen as a BMP file
//   processes EXE                             list the processes of that program file name:
//                                             pid parent-pid top-level-windows visible-windows
//   listview CLASS TITLE ID                   print the rows of list view ID, cells separated by tabs
//   listselect CLASS TITLE ID ROW             select (and focus) row ROW of list view ID
//   editlabel CLASS TITLE LIST BUTTON TEXT    click button BUTTON, then type TEXT into the label edit box
//                                             the list view LIST opened and press Enter
//   terminate CLASS TITLE                     TerminateProcess the window's process (exit code 1);
//                                             print GetTickCount() just before
//   terminatepid PID                          TerminateProcess the process PID (exit code 1)
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring Wide(const char* s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(n ? n - 1 : 0, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  return w;
}

std::wstring ClassOf(HWND h) {
  wchar_t b[257] = {};
  GetClassNameW(h, b, 257);
  return b;
}

std::wstring TextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::wstring w(n + 1, L'\0');
  GetWindowTextW(h, w.data(), n + 1);
  w.resize(wcslen(w.c_str()));
  return w;
}

std::vector<HWND> TopLevel() {
  std::vector<HWND> v;
  EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&v));
  return v;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> v;
  EnumChildWindows(
      parent,
      [](HWND h, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&v));
  return v;
}

HWND Find(const std::wstring& cls, const std::wstring& title) {
  for (HWND h : TopLevel()) {
    if (cls != L"*" && _wcsicmp(ClassOf(h).c_str(), cls.c_str()) != 0) continue;
    if (title != L"*" && TextOf(h) != title) continue;
    return h;
  }
  // A message-only window of that class (another program can reach those too).
  if (cls != L"*") return FindWindowExW(HWND_MESSAGE, nullptr, cls.c_str(), title == L"*" ? nullptr : title.c_str());
  return nullptr;
}

// The full text of a dialog box: the texts of its static children, joined by newlines.
std::wstring BoxText(HWND box) {
  std::wstring all;
  for (HWND c : Children(box)) {
    if (_wcsicmp(ClassOf(c).c_str(), L"Static") != 0) continue;
    std::wstring t = TextOf(c);
    if (t.empty()) continue;
    if (!all.empty()) all += L"\n";
    all += t;
  }
  return all;
}

HWND FindBox(const std::wstring& text) {
  for (HWND h : TopLevel()) {
    if (ClassOf(h) != L"#32770" || !IsWindowVisible(h)) continue;
    if (BoxText(h).find(text) != std::wstring::npos) return h;
  }
  return nullptr;
}

template <typename F>
HWND WaitFor(DWORD timeoutMs, F find) {
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND h = find()) return h;
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(20);
  }
}

// Memory lent in the process of a window, for the messages of common controls that carry pointers.
struct TRemoteBuffer {
  TRemoteBuffer(HWND h, size_t size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    Process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (Process) Address = static_cast<char*>(VirtualAllocEx(Process, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
  }
  ~TRemoteBuffer() {
    if (Address) VirtualFreeEx(Process, Address, 0, MEM_RELEASE);
    if (Process) CloseHandle(Process);
  }
  bool Write(size_t at, const void* data, size_t n) {
    return WriteProcessMemory(Process, Address + at, data, n, nullptr) != FALSE;
  }
  bool Read(size_t at, void* data, size_t n) {
    return ReadProcessMemory(Process, Address + at, data, n, nullptr) != FALSE;
  }
  HANDLE Process = nullptr;
  char* Address = nullptr;
};

void Print(const std::wstring& w) { std::printf("%s\n", Utf8(w).c_str()); }

int Usage() {
  std::fprintf(stderr, "usage: VantrelWineDriver COMMAND ARGS (see source)\n");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  std::wstring cmd = argv[1];
  auto arg = [&](int i) { return i < argc ? std::wstring(argv[i]) : std::wstring(); };
  auto num = [&](int i) { return i < argc ? _wtoi64(argv[i]) : 0; };

  if (cmd == L"windows") {
    for (HWND h : TopLevel())
      std::printf("%p %d %s \"%s\"\n", (void*)h, IsWindowVisible(h) ? 1 : 0, Utf8(ClassOf(h)).c_str(),
                  Utf8(TextOf(h)).c_str());
    return 0;
  }
  if (cmd == L"wait" || cmd == L"gone") {
    bool wantGone = cmd == L"gone";
    DWORD start = GetTickCount();
    for (;;) {
      HWND h = Find(arg(2), arg(3));
      if (!wantGone && h) {
        std::printf("%p\n", (void*)h);
        return 0;
      }
      if (wantGone && !h) return 0;
      if (GetTickCount() - start >= DWORD(num(4))) return 1;
      Sleep(20);
    }
  }
  if (cmd == L"visible" || cmd == L"enabled") {
    HWND h = Find(arg(2), arg(3));
    if (h && cmd == L"enabled" && argc > 4) h = GetDlgItem(h, int(num(4)));
    bool on = h && (cmd == L"visible" ? IsWindowVisible(h) : IsWindowEnabled(h));
    std::printf("%d\n", on ? 1 : 0);
    return h ? 0 : 1;
  }
  if (cmd == L"box") {
    HWND box = WaitFor(DWORD(num(3)), [&] { return FindBox(arg(2)); });
    if (!box) return 1;
    Print(TextOf(box) + L"\n" + BoxText(box));
    return 0;
  }
  if (cmd == L"click") {
    HWND box = WaitFor(DWORD(num(4)), [&] { return FindBox(arg(2)); });
    if (!box) return 1;
    Print(TextOf(box) + L"\n" + BoxText(box));
    HWND button = GetDlgItem(box, int(num(3)));
    if (!button) return 3;
    const DWORD tick = GetTickCount();
    SendMessageW(button, BM_CLICK, 0, 0);
    std::printf("\ntick %lu\n", (unsigned long)tick);
    return 0;
  }
  if (cmd == L"post" || cmd == L"send") {
    HWND h = Find(arg(2), arg(3));
    if (!h) return 1;
    if (cmd == L"post") return PostMessageW(h, UINT(num(4)), WPARAM(num(5)), LPARAM(num(6))) ? 0 : 3;
    LRESULT r = SendMessageW(h, UINT(num(4)), WPARAM(num(5)), LPARAM(num(6)));
    std::printf("%lld\n", (long long)r);
    return 0;
  }
  if (cmd == L"listbox") {
    HWND h = Find(arg(2), arg(3));
    if (!h) return 1;
    for (HWND c : Children(h)) {
      if (_wcsicmp(ClassOf(c).c_str(), L"ListBox") != 0) continue;
      int n = int(SendMessageW(c, LB_GETCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        int len = int(SendMessageW(c, LB_GETTEXTLEN, i, 0));
        std::wstring t(len + 1, L'\0');
        SendMessageW(c, LB_GETTEXT, i, reinterpret_cast<LPARAM>(t.data()));
        t.resize(len);
        Print(t);
      }
      return 0;
    }
    return 3;
  }
  if (cmd == L"children") {
    HWND h = Find(arg(2), arg(3));
    if (!h) return 1;
    for (HWND c : Children(h))
      std::printf("%p %s \"%s\" %d\n", (void*)c, Utf8(ClassOf(c)).c_str(), Utf8(TextOf(c)).c_str(),
                  IsWindowVisible(c) ? 1 : 0);
    return 0;
  }
  if (cmd == L"processes") {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return 3;
    PROCESSENTRY32W pe{};
    pe.dwSize = sizeof pe;
    for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe)) {
      if (_wcsicmp(pe.szExeFile, arg(2).c_str()) != 0) continue;
      int windows = 0, visible = 0;
      for (HWND h : TopLevel()) {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (pid != pe.th32ProcessID) continue;
        ++windows;
        visible += IsWindowVisible(h) ? 1 : 0;
      }
      std::printf("%lu %lu %d %d\n", pe.th32ProcessID, pe.th32ParentProcessID, windows, visible);
    }
    CloseHandle(snap);
    return 0;
  }
  if (cmd == L"terminate") {
    HWND h = Find(arg(2), arg(3));
    if (!h) return 1;
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!p) return 3;
    std::printf("%lu\n", GetTickCount());
    std::fflush(stdout);
    BOOL ok = TerminateProcess(p, 1);
    CloseHandle(p);
    return ok ? 0 : 3;
  }
  if (cmd == L"terminatepid") {
    HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(std::wcstoul(arg(2).c_str(), nullptr, 10)));
    if (!p) return 3;
    BOOL ok = TerminateProcess(p, 1);
    CloseHandle(p);
    return ok ? 0 : 3;
  }
  if (cmd == L"foreground") {
    HWND h = Find(arg(2), arg(3));
    if (!h) return 1;
    SetForegroundWindow(h);
    return 0;
  }
  if (cmd == L"focus") {
    HWND h = GetForegroundWindow();
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    HWND focus = h && GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &gui) ? gui.hwndFocus : nullptr;
    Print(h ? ClassOf(h) + L" \"" + TextOf(h) + L"\"" : L"-");
    Print(focus ? ClassOf(focus) + L" \"" + TextOf(focus) + L"\"" : L"-");
    return 0;
  }
  if (cmd == L"rect") {
    HWND h = Find(arg(2), arg(3));
    RECT r;
    if (!h || !GetWindowRect(h, &r)) return 1;
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    return 0;
  }
  if (cmd == L"client") {
    HWND h = Find(arg(2), arg(3));
    RECT r;
    POINT p{0, 0};
    if (!h || !GetClientRect(h, &r) || !ClientToScreen(h, &p)) return 1;
    std::printf("%ld %ld %ld %ld\n", p.x, p.y, r.right, r.bottom);
    return 0;
  }
  if (cmd == L"controls") {
    HWND h = Find(arg(2), arg(3));
    if (!h) return 1;
    for (HWND c : Children(h)) {
      // WM_GETTEXT, since GetWindowText of another process's control does not ask the control.
      std::wstring cls = ClassOf(c), text;
      LRESULT n = SendMessageW(c, WM_GETTEXTLENGTH, 0, 0);
      text.assign(size_t(n) + 1, L'\0');
      SendMessageW(c, WM_GETTEXT, WPARAM(n + 1), reinterpret_cast<LPARAM>(text.data()));
      text.resize(wcslen(text.c_str()));
      if (_wcsicmp(cls.c_str(), L"ComboBox") == 0) {
        LRESULT i = SendMessageW(c, CB_GETCURSEL, 0, 0);
        text.clear();
        if (i != CB_ERR) {
          LRESULT len = SendMessageW(c, CB_GETLBTEXTLEN, i, 0);
          text.assign(size_t(len) + 1, L'\0');
          SendMessageW(c, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
          text.resize(size_t(len));
        }
      }
      std::wstring flat;  // line breaks as "|", so each control stays on one line
      for (wchar_t ch : text)
        if (ch == L'\n') flat += L'|';
        else if (ch != L'\r') flat += ch;
      text = flat;
      int checked = _wcsicmp(cls.c_str(), L"Button") == 0 ? int(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
      std::printf("%d %s \"%s\" %d %d\n", GetDlgCtrlID(c), Utf8(cls).c_str(), Utf8(text).c_str(),
                  IsWindowVisible(c) ? 1 : 0, checked);
    }
    return 0;
  }
  if (cmd == L"select" || cmd == L"settext" || cmd == L"setcheck") {
    HWND h = Find(arg(2), arg(3));
    HWND c = h ? GetDlgItem(h, int(num(4))) : nullptr;
    if (!c) return 1;
    if (cmd == L"settext") return SendMessageW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(arg(5).c_str())) ? 0 : 3;
    if (cmd == L"setcheck") {
      SendMessageW(c, BM_SETCHECK, num(5) ? BST_CHECKED : BST_UNCHECKED, 0);
      return 0;
    }
    LRESULT i = SendMessageW(c, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(arg(5).c_str()));
    if (i == CB_ERR) return 3;
    SendMessageW(c, CB_SETCURSEL, WPARAM(i), 0);
    PostMessageW(h, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), CBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
    return 0;
  }
  if (cmd == L"move") {
    HWND h = Find(arg(2), arg(3));
    if (!h) return 1;
    return SetWindowPos(h, nullptr, int(num(4)), int(num(5)), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) ? 0 : 3;
  }
  if (cmd == L"slider") {
    HWND h = Find(arg(2), arg(3));
    HWND c = h ? GetDlgItem(h, int(num(4))) : nullptr;
    if (!c) return 1;
    SendMessageW(c, TBM_SETPOS, TRUE, LPARAM(num(5)));
    SendMessageW(h, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, WORD(num(5))), reinterpret_cast<LPARAM>(c));
    SendMessageW(h, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(c));
    return 0;
  }
  if (cmd == L"mouse") {
    INPUT in{};
    in.type = INPUT_MOUSE;
    if (arg(2) == L"move") {
      SetCursorPos(int(num(3)), int(num(4)));
      in.mi.dx = LONG(num(3) * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1));
      in.mi.dy = LONG(num(4) * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1));
      in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    } else if (arg(2) == L"down") {
      in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    } else if (arg(2) == L"up") {
      in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    } else {
      return Usage();
    }
    return SendInput(1, &in, sizeof in) == 1 ? 0 : 3;
  }
  if (cmd == L"pixel") {
    HDC dc = GetDC(nullptr);
    COLORREF c = GetPixel(dc, int(num(2)), int(num(3)));
    ReleaseDC(nullptr, dc);
    std::printf("%02X%02X%02X\n", GetRValue(c), GetGValue(c), GetBValue(c));
    return 0;
  }
  if (cmd == L"screenshot") {
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    GdiFlush();
    DWORD stride = DWORD((w * 3 + 3) & ~3), size = stride * DWORD(h);
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + size;
    bi.bmiHeader.biSizeImage = size;
    bool ok = false;
    if (FILE* f = _wfopen(arg(2).c_str(), L"wb")) {
      ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
           std::fwrite(bits, 1, size, f) == size;
      std::fclose(f);
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok ? 0 : 3;
  }
  if (cmd == L"listview" || cmd == L"listselect") {
    HWND h = Find(arg(2), arg(3));
    HWND list = h ? GetDlgItem(h, int(num(4))) : nullptr;
    if (!list) return 1;
    constexpr int textChars = 512;
    TRemoteBuffer remote(list, sizeof(LVITEMW) + textChars * sizeof(wchar_t));
    if (!remote.Address) return 3;
    if (cmd == L"listselect") {
      LVITEMW item{};
      item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
      remote.Write(0, &item, sizeof item);
      return SendMessageW(list, LVM_SETITEMSTATE, WPARAM(num(5)), LPARAM(remote.Address)) ? 0 : 3;
    }
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    int columns = header ? int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
    int rows = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < rows; ++r) {
      std::wstring line;
      for (int c = 0; c < columns; ++c) {
        LVITEMW item{};
        item.iSubItem = c;
        item.cchTextMax = textChars;
        item.pszText = reinterpret_cast<wchar_t*>(remote.Address + sizeof(LVITEMW));
        wchar_t text[textChars] = {};
        remote.Write(0, &item, sizeof item);
        SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(r), LPARAM(remote.Address));
        remote.Read(sizeof(LVITEMW), text, sizeof text - sizeof(wchar_t));
        if (c) line += L"\t";
        line += text;
      }
      Print(line);
    }
    return 0;
  }
  if (cmd == L"editlabel") {
    HWND h = Find(arg(2), arg(3));
    HWND list = h ? GetDlgItem(h, int(num(4))) : nullptr;
    if (!list) return 1;
    PostMessageW(h, WM_COMMAND, MAKEWPARAM(UINT(num(5)), BN_CLICKED), LPARAM(GetDlgItem(h, int(num(5)))));
    HWND edit = WaitFor(5000, [&] { return reinterpret_cast<HWND>(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0)); });
    if (!edit) return 3;
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(arg(6).c_str()));
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    return 0;
  }
  (void)Wide;
  return Usage();
}
