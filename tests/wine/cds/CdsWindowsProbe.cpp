// Windows-side helper of the custom commands Wine tests.
//
//   host                               open the custom commands window on the server's settings
//                                      folder (as the tray menu does); exit when it closes
//   rows CLASS TITLE                   print the number of rows of the window's grid
//   enabled CLASS TITLE ID             print 1 or 0: whether the child control ID is enabled
//   settext CLASS TITLE ID TEXT        set the text of child control ID (an edit box sends EN_CHANGE)
//   click CLASS TITLE ID               post a click to child control ID
//   checkboxes SKIN                    open the Add/edit command dialog in the skin and print, for
//                                      each check box, what it is asked to draw: "<text>|themed=<0|1>|
//                                      text=<RRGGBB>" (drawn with a theme or not, the text colour its
//                                      parent's WM_CTLCOLORSTATIC answer sets), after "theme-active=<0|1>"
//   replace-check COUNT                one thread saves the list COUNT times while another reads it
//                                      with GetCustomCommands; exit 0 when every read was whole
#include <windows.h>

#include <commctrl.h>
#include <uxtheme.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "core/serverbase/VantrelQXUtils.h"
#include "core/cds/CustomCommandsFile.h"
#include "core/cds/CustomCommandsStore.h"
#include "server/AddEditCommandForm.h"
#include "server/ExtraCommandsForm.h"
#include "server/ServerStyles.h"
#include "win32/Win32SystemFacts.h"
#include "win32/Win32Text.h"

using namespace vantrel;

namespace {

HWND FindTop(const std::wstring& cls, const std::wstring& title) {
  return FindWindowW(cls == L"*" ? nullptr : cls.c_str(), title == L"*" ? nullptr : title.c_str());
}

int ReplaceCheck(const std::string& folder, int count) {
  TSystemClock clock;
  const std::string path = CustomCommandsFilePath(folder);
  TCustomCommandsStore store(path, clock);
  store.LoadCommands();
  store.AddDefaultCommands();
  store.SaveCommands();
  store.SetCurrentIndex(0);
  const std::string before = GetCustomCommandsFromFile(path, clock);
  store.MoveCurrentCommand(true);
  const std::string after = GetCustomCommandsFromFile(path, clock);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, bad{0};
  std::string firstError;
  std::thread reader([&] {
    while (!done) {
      try {
        std::string x = GetCustomCommandsFromFile(path, clock);
        if (x != before && x != after && bad++ == 0)
          firstError = "unexpected text of " + std::to_string(x.size()) + " bytes: " + x.substr(0, 60);
      } catch (const std::exception& e) {
        if (bad++ == 0) firstError = e.what();
      }
      ++reads;
    }
  });
  int failedSaves = 0;
  for (int i = 0; i < count; ++i) {
    try {
      store.MoveCurrentCommand(i % 2 == 1);
    } catch (const std::exception& e) {
      if (failedSaves++ == 0) std::printf("save failed: %s\n", e.what());
    }
  }
  done = true;
  reader.join();
  std::printf("saves %d failed %d reads %d bad %d %s\n", count, failedSaves, reads.load(), bad.load(),
              firstError.c_str());
  return failedSaves == 0 && bad == 0 && reads > 0 ? 0 : 1;
}

// Runs in the dialog's modal loop: reads its check boxes, then closes it.
void CALLBACK ReadCheckBoxes(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  HWND dialog = FindWindowW(L"TfrmAddEditCommand", nullptr);
  if (!dialog) return;
  std::printf("theme-active=%d\n", IsThemeActive() ? 1 : 0);
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[32] = {};
    GetClassNameW(c, cls, 32);
    if (lstrcmpiW(cls, L"Button") != 0 || (GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK) != BS_AUTOCHECKBOX) continue;
    wchar_t text[128] = {};
    GetWindowTextW(c, text, 128);
    HDC dc = CreateCompatibleDC(nullptr);
    SendMessageW(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(c));
    const COLORREF colour = GetTextColor(dc);
    DeleteDC(dc);
    std::printf("%s|themed=%d|text=%02X%02X%02X\n", FromWide(text).c_str(), GetWindowTheme(c) ? 1 : 0,
                GetRValue(colour), GetGValue(colour), GetBValue(colour));
  }
  std::fflush(stdout);
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::wstring cmd = argv[1];
  auto arg = [&](int i) { return i < argc ? std::wstring(argv[i]) : std::wstring(); };
  const TFormContext context{.Icon = nullptr, .OnError = [](const std::exception& e) {
                               MessageBoxW(nullptr, ToWide(e.what()).c_str(), L"Error", MB_OK | MB_ICONERROR);
                             }};
  if (cmd == L"host") {
    TWin32SystemFacts facts;
    TfrmExtraCommands::PrepareForm(context, nullptr, GetSettingsFolder(facts));
    return 0;
  }
  if (cmd == L"dialog") {
    TCommandData d;
    return TfrmAddEditCommand::PrepareForm(context, nullptr, d) ? 0 : 1;
  }
  if (cmd == L"checkboxes") {
    if (!TStyleManager::TrySetStyle(FromWide(arg(2)))) return 3;
    SetTimer(nullptr, 0, 200, ReadCheckBoxes);
    TCommandData d;
    TfrmAddEditCommand::PrepareForm(context, nullptr, d);
    return 0;
  }
  if (cmd == L"replace-check") {
    TWin32SystemFacts facts;
    return ReplaceCheck(GetSettingsFolder(facts), _wtoi(arg(2).c_str()));
  }
  HWND top = FindTop(arg(2), arg(3));
  if (!top) return 1;
  if (cmd == L"rows") {
    HWND grid = FindWindowExW(top, nullptr, WC_LISTVIEWW, nullptr);
    if (!grid) return 3;
    std::printf("%d\n", int(SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0)));
    return 0;
  }
  HWND child = GetDlgItem(top, _wtoi(arg(4).c_str()));
  if (!child) return 3;
  if (cmd == L"enabled") {
    std::printf("%d\n", IsWindowEnabled(child) ? 1 : 0);
    return 0;
  }
  if (cmd == L"text") {
    wchar_t text[512] = L"";
    GetWindowTextW(child, text, 512);
    std::printf("%s\n", FromWide(text).c_str());
    return 0;
  }
  if (cmd == L"settext") {
    SendMessageW(child, WM_SETTEXT, 0, LPARAM(arg(5).c_str()));
    return 0;
  }
  if (cmd == L"click") return PostMessageW(child, BM_CLICK, 0, 0) ? 0 : 4;
  return 2;
}
