#pragma once
// The Properties dialog: a control for each setting whose row names one (port, start with Windows,
// axis swap, job progress broadcast, the job events' URL with "Send test"), the visual style, this
// computer's addresses and the KeyPad identification. A tray window (TTrayWindow): at most one
// exists; it is not modal and destroys itself when closed, so every opening starts from the
// settings file.
#include <memory>
#include <string>
#include <vector>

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

  // A setting's number box or text box with its label, in the current row.
  void AddSettingControl(int row, const TRows& rows);
  HWND SettingControl(int row) const;
  TPropertiesValues ControlValues() const;
  std::string SelectedSkin() const;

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
