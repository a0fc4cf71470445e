// VantrelProServer: entry point. Start-up order: process-wide values, single-instance check, key
// guard, visual style, hidden main window (error handler, tethering group, running values,
// remote-method hosting), hidden Diagnostics window (shown with /diag or -diag), message loop. The
// same program started with the key guard's switch is the guard of a running server
// (server/KeyGuardProcess.h).
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "core/shell/CommandLine.h"
#include "core/shell/RemoteHosting.h"
#include "server/DiagnosticsForm.h"
#include "server/ServerPlatform.h"
#include "server/ServerApp.h"
#include "server/ServerStyles.h"
#include "server/VantrelQXMain.h"
#include "win32/Win32Text.h"

using namespace vantrel;

namespace {

std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> args;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; argv && i < argc; ++i) args.push_back(FromWide(argv[i]));
  if (argv) LocalFree(argv);
  return args;
}

TRemoteHostingFactory HostingFactory() {
  return [] { return TServerPlatform::Get().Core().CreateHosting(); };
}

bool IsFormMessage(MSG& msg) {
  HWND active = GetActiveWindow();
  if (!active) return false;
  wchar_t cls[64] = {};
  GetClassNameW(active, cls, 64);
  if (cls[0] != L'T') return false;  // our forms' classes all start with T
  return IsDialogMessageW(active, &msg);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  // The program started by itself as the key guard of a running server.
  if (std::optional<int> guard = TKeyGuardProcess::RunIfGuard()) return *guard;

  TServerApp& app = TServerApp::Get();
  // At program load: the picture and its lock, and the approved devices.
  TServerPlatform platform;
  platform.Core().LoadApprovedDevices();

  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"VantrelQX2013");
  DWORD wait = mutex ? WaitForSingleObject(mutex, 200) : WAIT_FAILED;
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
    MessageBoxW(nullptr, L"Vantrel QX Server is already running", TServerApp::BoxCaption, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  // Before anything else starts: from here on a key the server leaves down is released even when
  // the process ends without the orderly exit.
  platform.KeyGuard().Start();

  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  OleInitialize(nullptr);

  ApplyStartupSkin();

  TfrmServerMain main(app.FormContext(), HostingFactory());
  main.CreateHidden();

  TfrmDiagnostics diagnostics(app.FormContext());
  diagnostics.CreateHidden();
  app.SetDiagnostics(&diagnostics);
  // A log, or device facts, that cannot be written say so once, in the Diagnostics log (also when
  // that happened before).
  platform.Core().Activity().SetReport([](const std::string& s) { TServerApp::Get().LogToDiagnostics(s); });
  platform.Core().DeviceBook().SetReport([](const std::string& s) { TServerApp::Get().LogToDiagnostics(s); });
  // A guard that ends while the server runs is replaced, and that is said once.
  platform.KeyGuard().Watch([](bool started) {
    TServerApp::Get().LogToDiagnostics(started ? "Key guard ended; a new one was started"
                                               : "Key guard ended and could not be started again; retrying");
    TServerPlatform::Get().Core().Activity().KeyGuardEnded(started);
  });
  if (HasDiagSwitch(CommandLineArguments())) TfrmDiagnostics::PrepareForm();

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsFormMessage(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  app.SetDiagnostics(nullptr);
  // The orderly exit has released every key (and no call runs any more).
  platform.KeyGuard().EndQuietly();
  return 0;
}
