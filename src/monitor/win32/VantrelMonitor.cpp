// VantrelMonitor.exe: the desktop monitor for Windows, a small always-on-top window that shows the
// job progress picture of a Vantrel QX server. Settings live in MonitorSettings.ini beside the
// program. Several copies may run; they share the settings file.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>

#include "core/base/Text.h"
#include "core/monitor/MonitorClientModule.h"
#include "core/monitor/MonitorWorkers.h"
#include "core/monitor/SettingsClass.h"
#include "monitor/win32/VantrelDesktopMonitorForm.h"
#include "win32/Win32Text.h"

using namespace vantrel;

namespace {

std::string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return PathToUtf8(PathFromUtf8(FromWide(path)).parent_path());
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int cmdShow) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&icc);
  SetSettingsProgramFolder(ProgramFolder());

  int rc = 0;
  {
    TfrmVantrelDesktopMonitor form(
        {.Factory = MakeServerConnectionFactory(), .Settings = []() -> TSettings& { return GetSettings(); }});
    if (!form.Show(cmdShow)) return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    rc = int(msg.wParam);
  }
  // A fetch or registration blocked in the connection layer must not hold the program open; its
  // completion is no longer delivered.
  if (!TMonitorWorkers::WaitAll(2000)) std::_Exit(rc);
  return rc;
}
