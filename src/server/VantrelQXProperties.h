#pragma once
// The Properties dialog: port, start with Windows, axis swap, job progress broadcast, visual style,
// this computer's addresses, the KeyPad identification and the job events' URL with "Send test". A tray
// window (TTrayWindow): at most one exists; it is not modal and destroys itself when closed, so every
// opening starts from the settings file.
#include <memory>
#include <string>

#include "core/shell/PropertiesSettings.h"
#include "server/ServerIds.h"
#include "server/TrayWindow.h"

namespace vantrel {

class TfrmVantrelQXProperties : public TTrayWindow<TfrmVantrelQXProperties> {
 public:
  // The dialog, owned by the main window, filled from the settings file; opened by PrepareForm().
  explicit TfrmVantrelQXProperties(const TFormContext& context);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void CreateControls(HWND owner);
  void FormCreate();
  void btnOKClick();
  void btnCancelClick();
  void btnFindKeypadWindowClick();
  void btnPendantClick();
  void btnSendTestClick();
  void tmrSendTestTimer();
  void cmbxSkinChange();
  void SkinStep(int step);

  void LoadProperties();
  void SaveProperties();
  void ApplyPort();
  void SetStartWithWindows(bool on);
  void SaveKeyPadInfo(const std::string& className, const std::string& windowText);
  void IdentifyKeyPadWindow();
  void ApplySkin();

  TPropertiesValues ControlValues() const;
  std::string SelectedSkin() const;

  int FLoadedPort = 330;
  HWND GroupBox1 = nullptr, GroupBox2 = nullptr, edtPort = nullptr, udPort = nullptr;
  HWND chckbxStartWithWindows = nullptr, chckbxSwapXY = nullptr, chckbxBroadcastJobProgress = nullptr;
  HWND cmbxSkin = nullptr, Label5 = nullptr, Label3 = nullptr, Label1 = nullptr, lblIPAddress = nullptr;
  HWND edtJobEventsURL = nullptr, btnSendTest = nullptr, lblSendTestOutcome = nullptr;
  // The outcome of "Send test", set by the job events' worker and shown by a timer that runs only
  // while a test is on its way.
  struct TSendTest;
  std::shared_ptr<TSendTest> FSendTest;
  HWND btnFindKeypadWindow = nullptr, btnPendant = nullptr, btnDevices = nullptr, btnOK = nullptr, btnCancel = nullptr;
};

}  // namespace vantrel
