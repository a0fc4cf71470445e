#pragma once
// The Properties dialog: a control for each setting whose row names one (port, start with Windows,
// axis swap, job progress broadcast, the job events' URL with "Send test"), the visual style, this
// computer's addresses and the KeyPad identification. At most one exists; it
// is not modal and destroys itself when closed, so every opening starts from the settings file.
#include <memory>
#include <string>
#include <vector>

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

  // A setting's number box or text box with its label, in the current row.
  void AddSettingControl(int row, const TRows& rows);
  HWND SettingControl(int row) const;
  TPropertiesValues ControlValues() const;
  std::string SelectedSkin() const;

  static TfrmVantrelQXProperties* FInstance;
  // The settings' controls, made from the rows with a Properties control: a check box, or an edit
  // box (with arrows for a number).
  struct TSettingBox {
    int Row;
    HWND Control = nullptr, UpDown = nullptr;
  };
  std::vector<TSettingBox> FSettings;
  TPropertiesValues FLoaded;  // as the dialog opened
  HWND GroupBox1 = nullptr, GroupBox2 = nullptr;
  HWND cmbxSkin = nullptr, Label5 = nullptr, Label3 = nullptr, Label1 = nullptr, lblIPAddress = nullptr;
  HWND btnSendTest = nullptr, lblSendTestOutcome = nullptr;
  // The outcome of "Send test", set by the job events' worker and shown by a timer that runs only
  // while a test is on its way.
  struct TSendTest;
  std::shared_ptr<TSendTest> FSendTest;
  HWND btnFindKeypadWindow = nullptr, btnPendant = nullptr, btnDevices = nullptr, btnOK = nullptr, btnCancel = nullptr;
};

}  // namespace vantrel
