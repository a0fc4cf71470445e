#pragma once
// The hidden main window: tray icon and menu, the internal messages, the capture timer, the
// remote-method hosting module, the application-wide error handler and the orderly shutdown.
#include <memory>
#include <string>

#include "core/capture/JobProgressCapture.h"
#include "core/shell/RemoteHosting.h"
#include "core/shell/Tethering.h"
#include "server/Form.h"

namespace vantrel {

// Menu command ids of the tray menu (tests post them as WM_COMMAND to the main window).
constexpr int mnuPropertiesId = 101;
constexpr int mnuCustomCommandsId = 102;
constexpr int mnuDiagnosticsId = 103;
constexpr int mnuExitId = 104;
// Test hook (only with VANTREL_TEST_HOOKS=1 in the environment): raises an error in a handler.
constexpr UINT VQX_TEST_RAISE = WM_APP + 0x7F0;
// Test hook (same condition): answers the hosting's state: its port when started, minus its port
// when stopped, 0 without a module.
constexpr UINT VQX_TEST_HOSTING = WM_APP + 0x7F1;

class TfrmServerMain : public TForm {
 public:
  explicit TfrmServerMain(TRemoteHostingFactory hostingFactory);
  ~TfrmServerMain() override;
  void CreateHidden();

  IRemoteHosting* Hosting() { return FHosting.get(); }
  // Replaces the hosting module by a new one (port change of the Properties dialog).
  void RecreateHosting();
  TTetheringManager& Tethering() { return FTethering; }
  // The device ID whose approval is being asked for.
  std::string ClientID() const;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void FormCreate();
  void ReadStartupSettings();
  void ShowTrayIcon();
  void HideTrayIcon();
  void TrayIcon1Click(UINT event);
  void mnuPropertiesClick();
  void mnuCustomCommandsClick();
  void mnuDiagnosticsClick();
  void mnuExitClick();
  bool CloseConnections();
  void ApplicationEvents1Activate(bool active);
  void tmrCutProgressTimer();
  void ApproveDevice(LPARAM prompt);

  TRemoteHostingFactory FHostingFactory;
  std::unique_ptr<IRemoteHosting> FHosting;
  TTetheringManager FTethering;
  std::unique_ptr<TJobProgressCapture> FCapture;
  bool FTrayShown = false;
  UINT FTaskbarCreated = 0;
};

}  // namespace vantrel
