#include "server/VantrelQXMain.h"

#include <shellapi.h>

#include <cstdlib>

#include "core/base/Exceptions.h"
#include "core/shell/CloseConnections.h"
#include "server/DevicesForm.h"
#include "server/DiagnosticsForm.h"
#include "server/ExtraCommandsForm.h"
#include "server/ServerPlatform.h"
#include "server/ServerApp.h"
#include "server/VantrelQXProperties.h"
#include "win32/Win32Text.h"

namespace vantrel {
namespace {
static_assert(ServerAppMessageBase == WM_APP);
// The capture's look at the control software: once a second, paced by its search worker.
constexpr int64_t CutProgressIntervalMs = 1000;
constexpr UINT TrayIconId = 1;
}  // namespace

TfrmServerMain::TfrmServerMain(const TFormContext& context, TRemoteHostingFactory hostingFactory)
    : TForm(context), FHostingFactory(std::move(hostingFactory)) {}

TfrmServerMain::~TfrmServerMain() { HideTrayIcon(); }

void TfrmServerMain::CreateHidden() {
  CreateForm(L"TfrmServerMain", L"Vantrel QX Server", WS_OVERLAPPEDWINDOW, 0, 200, 100, nullptr, false);
  TServerApp::Get().SetMainWindow(FHandle, this);
  FormCreate();
}

void TfrmServerMain::FormCreate() {
  TServerApp& app = TServerApp::Get();
  FTethering.SetGroup(TetherGroupFor(app.Facts().ComputerName()));
  FTaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  try {
    ReadStartupSettings();
  } catch (const std::exception& e) {
    app.ApplicationException(e);
  }
  ShowTrayIcon();
  // A change of the devices (any thread) reaches the Devices window, if open, through this window.
  HWND self = FHandle;
  TServerPlatform::Get().Core().SetDevicesChanged([self] { PostMessageW(self, VQX_DEVICES_CHANGED, 0, 0); });
  FCapture = TServerPlatform::Get().Core().CreateCapture();
  FCapture->LookEvery(CutProgressIntervalMs);
}

void TfrmServerMain::ReadStartupSettings() { TServerPlatform::Get().Core().StartUp(FHosting); }

void TfrmServerMain::RecreateHosting() { FHosting = FHostingFactory(); }

void TfrmServerMain::ShowTrayIcon() {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = FHandle;
  nid.uID = TrayIconId;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = VQX_TRAYICON;
  nid.hIcon = TServerApp::Get().Icon();
  wcscpy_s(nid.szTip, L"Vantrel QX Server");
  FTrayShown = Shell_NotifyIconW(NIM_ADD, &nid);
  nid.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &nid);
}

void TfrmServerMain::HideTrayIcon() {
  if (!FTrayShown) return;
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = FHandle;
  nid.uID = TrayIconId;
  Shell_NotifyIconW(NIM_DELETE, &nid);
  FTrayShown = false;
}

const std::vector<TTrayMenuItem>& TfrmServerMain::TrayMenu() {
  static const std::vector<TTrayMenuItem> items = {
      {.Id = mnuPropertiesId,
       .Text = L"&Properties",
       .PrepareForm = &TfrmVantrelQXProperties::PrepareForm,
       .UsableWhileModal = false,
       .Default = true},
      {.Id = mnuCustomCommandsId,
       .Text = L"Custom commands",
       .PrepareForm = &TfrmExtraCommands::PrepareForm,
       .UsableWhileModal = false},
      {.Id = mnuDevicesId,
       .Text = L"Devices\u2026",
       .PrepareForm = &TfrmDevices::PrepareForm,
       .UsableWhileModal = false},
      // A log to read: it may be watched while a modal window is open.
      {.Id = mnuDiagnosticsId,
       .Text = L"Diagnostics",
       .PrepareForm = &TfrmDiagnostics::PrepareForm,
       .UsableWhileModal = true},
      {.Id = mnuExitId,
       .Text = L"E&xit",
       .PrepareForm = &TfrmServerMain::Exit,
       .UsableWhileModal = true,
       .SeparatorBefore = true},
  };
  return items;
}

void TfrmServerMain::TrayCommand(int id) {
  for (const TTrayMenuItem& item : TrayMenu()) {
    if (item.Id != id) continue;
    // A window that could not be used now would open disabled behind the modal one: the modal
    // window comes to the front instead, so the operator sees what waits for an answer.
    if (!item.UsableWhileModal && TForm::ModalOpen()) TForm::ShowModalForms();
    else if (TForm* window = item.PrepareForm(); window && item.UsableWhileModal) window->UsableWhileModal();
    return;
  }
}

void TfrmServerMain::TrayIcon1Click(UINT event) {
  if (event == WM_LBUTTONDBLCLK) {
    for (const TTrayMenuItem& item : TrayMenu())
      if (item.Default) TrayCommand(item.Id);
    return;
  }
  // A right-click arrives both as WM_RBUTTONUP and WM_CONTEXTMENU: react to the latter only.
  if (event != WM_CONTEXTMENU) return;
  HMENU menu = CreatePopupMenu();
  const bool modal = TForm::ModalOpen();
  for (const TTrayMenuItem& item : TrayMenu()) {
    if (item.SeparatorBefore) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | (modal && !item.UsableWhileModal ? MF_GRAYED : 0), item.Id, item.Text);
    if (item.Default) SetMenuDefaultItem(menu, item.Id, FALSE);
  }
  POINT pt;
  GetCursorPos(&pt);
  SetForegroundWindow(FHandle);  // so the menu closes when the operator clicks elsewhere
  TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, pt.x, pt.y, 0, FHandle, nullptr);
  PostMessageW(FHandle, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

TForm* TfrmServerMain::Exit() {
  if (TfrmServerMain* main = TServerApp::Get().MainForm()) main->mnuExitClick();
  return nullptr;
}

void TfrmServerMain::mnuExitClick() {
  if (FExiting) return;
  FExiting = true;
  TServerApp::Get().SetClosing();
  // Pending calls end first: the approval question closes with No, a running key sequence stops
  // after its current key, every held key goes up. Exit may have been chosen inside a box's own
  // message loop (the approval question's): the rest runs once that loop has ended.
  TServerPlatform::Get().Core().BeginShutdown();
  PostMessageW(FHandle, VQX_EXIT_STEP, 0, 0);
}

void TfrmServerMain::ExitStep() {
  if (FExitStepRan) return;
  FExitStepRan = true;
  if (!CloseConnections()) return;
  // No connection is served any more; idle ones end with the module. Calls still running finish
  // before anything they use is destroyed; sent messages (a worker's $0406) are let through meanwhile.
  FHosting.reset();
  TServerCore& core = TServerPlatform::Get().Core();
  bool idle = core.WaitForCalls(TServerCore::ExitCallsBoundMs, [] {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  });
  if (!idle) {
    TServerApp::Get().LogTether("Forcing close...");
    HideTrayIcon();
    ExitProcess(0);
  }
  FExitDone = true;
  Close();
}

void TfrmServerMain::EndSession() {
  // Windows may end the process as soon as this handler returns: the whole exit runs now.
  mnuExitClick();
  ExitStep();
}

bool TfrmServerMain::CloseConnections() {
  TServerApp& app = TServerApp::Get();
  TCloseConnectionsSteps steps;
  steps.ProcessMessages = [] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(int(msg.wParam));
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  };
  steps.LogTether = [&app](const std::string& s) { app.LogTether(s); };
  steps.StopServer = [this] {
    if (FHosting) FHosting->Stop();
  };
  steps.ForceExit = [this] {
    TServerPlatform::Get().Core().Keys().ReleaseAllKeys();
    TServerPlatform::Get().Core().Activity().Flush(TActivityLog::ExitFlushMs);
    HideTrayIcon();
    ExitProcess(0);
  };
  return vantrel::CloseConnections(FTethering, FTethering.Group(), app.Clock(), steps);
}

void TfrmServerMain::ApplicationEvents1Activate(bool active) {
  UINT msg = active ? VQX_APP_ACTIVATED : VQX_APP_DEACTIVATED;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM m) -> BOOL {
        // Only the program's own windows (classes it registered): for the system's and the common
        // controls' windows (a tooltip, a message box) these numbers mean something else.
        if (GetClassLongPtrW(w, GCLP_HMODULE) == reinterpret_cast<ULONG_PTR>(GetModuleHandleW(nullptr)))
          PostMessageW(w, UINT(m), 0, 0);
        return TRUE;
      },
      LPARAM(msg));
}

std::string TfrmServerMain::ClientID() const { return TServerPlatform::Get().Core().Registration().ClientID(); }

void TfrmServerMain::ApproveDevice() {
  // The message carries nothing: the prompt comes from the server's own queue, where the registering
  // worker put it before sending; it waits until the operator has answered.
  TServerPlatform::Get().Approvals().Run();
}

LRESULT TfrmServerMain::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  TServerApp& app = TServerApp::Get();
  switch (msg) {
    case VQX_TRAYICON: TrayIcon1Click(LOWORD(lParam)); return 0;
    case WM_COMMAND: TrayCommand(LOWORD(wParam)); return 0;
    case VQX_EXIT_STEP: ExitStep(); return 0;
    case WM_ACTIVATEAPP: ApplicationEvents1Activate(wParam != 0); return 0;
    case VQX_REQUEST_TETHER: return 0;
    case VQX_APPROVE_DEVICE: ApproveDevice(); return 0;
    case VQX_DEVICES_CHANGED:
      if (TfrmDevices* d = TfrmDevices::Instance()) d->DevicesChanged();
      return 0;
    case VQX_CLIENT_CONNECTED: app.LogToDiagnostics("Connected"); return 0;
    case VQX_CLIENT_DISCONNECTED: app.LogToDiagnostics("Disconnected"); return 0;
    case VQX_TEST_RAISE: {
      const char* hooks = std::getenv("VANTREL_TEST_HOOKS");
      if (hooks && std::string(hooks) == "1")
        throw EStringListError("List index out of bounds (" + std::to_string(int(wParam)) + ")");
      return 0;
    }
    case VQX_TEST_HOSTING: {
      const char* hooks = std::getenv("VANTREL_TEST_HOOKS");
      if (!hooks || std::string(hooks) != "1" || !FHosting) return 0;
      return FHosting->IsStarted() ? FHosting->Port() : -FHosting->Port();
    }
    case WM_QUERYENDSESSION: app.SetClosing(); return TRUE;
    case WM_ENDSESSION:
      if (wParam) EndSession();
      return 0;
    case WM_CLOSE:
      // The close request is always granted. One from outside (taskkill, another program) runs the
      // same orderly exit as Exit, whose own close request then destroys the window.
      if (!FExitDone) {
        mnuExitClick();
        return 0;
      }
      app.SetClosing();
      DestroyWindow(FHandle);
      return 0;
    case WM_DESTROY:
      FCapture.reset();
      TServerPlatform::Get().Core().Picture().Release();
      HideTrayIcon();
      PostQuitMessage(0);
      return 0;
  }
  if (msg == FTaskbarCreated && FTaskbarCreated) {
    FTrayShown = false;
    ShowTrayIcon();
    return 0;
  }
  return DefaultHandler(msg, wParam, lParam);
}

}  // namespace vantrel
