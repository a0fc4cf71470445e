#pragma once
// The hidden main window: tray icon and menu, the internal messages, the capture timer, the
// remote-method hosting module, the application-wide error handler and the orderly shutdown.
#include <memory>
#include <string>
#include <vector>

#include "core/capture/JobProgressCapture.h"
#include "core/shell/RemoteHosting.h"
#include "core/shell/Tethering.h"
#include "server/Form.h"
#include "server/ServerIds.h"

namespace vantrel {

class TfrmServerMain;

// One entry of the tray menu. The menu, the icon's double-click (the Default entry) and WM_COMMAND
// all go through these rows; a new window of the tray (a TTrayWindow) is one row naming its
// PrepareForm.
struct TTrayMenuItem {
  int Id;                   // WM_COMMAND id (ServerIds.h)
  const wchar_t* Text;      // menu text
  TForm* (*PrepareForm)();  // opens the window and answers it (null: none to show, or Exit)
  bool UsableWhileModal;    // true: the window takes input while a modal window is open; false: greyed
                            // then, and choosing it brings the modal window to the front instead
  bool SeparatorBefore = false;
  bool Default = false;  // bold, and opened by a double-click on the icon
};

class TfrmServerMain : public TForm {
 public:
  TfrmServerMain(const TFormContext& context, TRemoteHostingFactory hostingFactory);
  ~TfrmServerMain() override;
  void CreateHidden();

  IRemoteHosting* Hosting() { return FHosting.get(); }
  // Replaces the hosting module by a new one (port change of the Properties dialog).
  void RecreateHosting();
  // The device ID whose approval is being asked for.
  std::string ClientID() const;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  static const std::vector<TTrayMenuItem>& TrayMenu();
  void FormCreate();
  void ReadStartupSettings();
  void ShowTrayIcon();
  void HideTrayIcon();
  void TrayIcon1Click(UINT event);
  // A tray menu command (menu id): runs its row of TrayMenu().
  void TrayCommand(int id);
  void mnuExitClick();
  // The tray's Exit row: the main window's mnuExitClick.
  static TForm* Exit();
  void ExitStep();
  void EndSession();
  bool CloseConnections();
  void ApplicationEvents1Activate(bool active);
  void ApproveDevice();

  TRemoteHostingFactory FHostingFactory;
  std::unique_ptr<IRemoteHosting> FHosting;
  TTetheringManager FTethering;
  std::unique_ptr<TJobProgressCapture> FCapture;
  bool FTrayShown = false;
  bool FExiting = false;
  bool FExitStepRan = false;
  bool FExitDone = false;  // the orderly exit has run: the next close request destroys the window
  UINT FTaskbarCreated = 0;
};

}  // namespace vantrel
