#include "server/ServerPlatform.h"

#include "server/LocalAddresses.h"
#include "server/MonitorBlocks.h"
#include "server/ServerApp.h"
#include "server/ServerIds.h"

namespace vantrel {
namespace {
TServerPlatform* Instance = nullptr;

HWND Main() { return TServerApp::Get().MainWindow(); }
}  // namespace

TServerPlatform& TServerPlatform::Get() { return *Instance; }

TServerPlatform::TServerPlatform() {
  Instance = this;
  TServerApp& app = TServerApp::Get();
  TServerRoles roles;
  roles.Facts = &app.Facts();
  roles.Clock = &app.Clock();
  roles.Windows = &FWindows;
  roles.Keys = &FGuardedKeys;
  roles.Pixels = &FPixels;
  roles.Ui = &FUi;
  roles.Prompts = &FPrompts;
  roles.Running = &app.Running();
  roles.Http = &FHttp;
  roles.LowerThreadPriority = [] { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); };
  roles.LogCommand = [](const std::string& s) { TServerApp::Get().LogToDiagnostics(s); };
  // The approval prompt runs in the main window's handler of $0406, which is sent and carries no
  // data: the handler runs what this queue holds (the worker waits for it). Errors go to the
  // application's handler there, as any window handler's do.
  roles.SendApproval = [this](std::function<void()> prompt) {
    FApprovals.Send([&prompt] { TServerApp::Get().SafeCall(prompt); },
                    [] { SendMessageW(Main(), VQX_APPROVE_DEVICE, 0, 0); });
  };
  roles.ApplicationException = [](const std::exception& e) { TServerApp::Get().ApplicationException(e); };
  roles.RequestTether = [] { PostMessageW(Main(), VQX_REQUEST_TETHER, 0, 0); };
  roles.ConnectionNotice = [](bool connected, const TDSConnectionEvent&) {
    PostMessageW(Main(), connected ? VQX_CLIENT_CONNECTED : VQX_CLIENT_DISCONNECTED, 0, 0);
  };
  roles.MonitorBlock = ReadMonitorBlock;
  roles.ToSystemCodePage = ToSystemCodePage;
  roles.LocalAddresses = GetLocalIPAddresses;
  roles.PathSeparator = '\\';
  FCore = std::make_unique<TServerCore>(roles);
}

}  // namespace vantrel
