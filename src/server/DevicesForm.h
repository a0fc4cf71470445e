#pragma once
// "Devices": the approved devices with what the server knows of them (name, last address, when
// approved, last seen, whether it holds a jog key now), and the operator's Rename, Revoke and Revoke
// all. At most one exists; it is not modal, refreshes itself while open (a change the core reports,
// and once a second for "last seen") and destroys itself when closed.
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "server/Form.h"
#include "server/ServerIds.h"

namespace vantrel {

class TfrmDevices : public TForm {
 public:
  // Creates the window when none exists (owned by the main window) and brings it to the front.
  static void PrepareForm();
  static TfrmDevices* Instance() { return FInstance; }
  // The device list changed (main window, on the user-interface thread).
  void DevicesChanged() { RefreshList(); }

  using enum TDevicesControl;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void StyleChanged() override;

 private:
  explicit TfrmDevices(const TFormContext& context) : TForm(context) {}
  void CreateControls(HWND owner);
  void FormClose();
  void RefreshList();
  void UpdateButtons();
  std::string SelectedId() const;
  void btnRenameClick();
  void btnRevokeClick();
  void btnRevokeAllClick();
  void lvDevicesEndLabelEdit(const NMLVDISPINFOW& d);
  template <typename F>
  void Guarded(F work);

  static TfrmDevices* FInstance;
  std::vector<std::string> FIds;  // the device of each row, in row order
  HWND lvDevices = nullptr, btnRename = nullptr, btnRevoke = nullptr, btnRevokeAll = nullptr, btnClose = nullptr;
};

}  // namespace vantrel
