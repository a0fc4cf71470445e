#pragma once
// The Properties dialog: port, start with Windows, axis swap, job progress broadcast, visual style,
// this computer's addresses, the KeyPad identification and the job events' URL with "Send test". At most one exists; it
// is not modal and destroys itself when closed, so every opening starts from the settings file.
#include <memory>
#include <string>

#include "core/shell/PropertiesSettings.h"
#include "server/Form.h"
#include "server/ServerIds.h"

namespace vantrel {

class TfrmVantrelQXProperties : public TForm {
 public:
  // Creates the dialog when none exists (owned by the main window) and brings it to the front.
  static void PrepareForm();
  static TfrmVantrelQXProperties* Instance() { return FInstance; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  explicit TfrmVantrelQXProperties(const TFormContext& context) : TForm(context) {}
  void CreateControls(HWND owner);
  void FormCreate();
  void FormClose();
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

  static TfrmVantrelQXProperties* FInstance;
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
