#pragma once
// "Devices": the approved devices with what the server knows of them (name, last address, when
// approved, last seen, whether it holds a jog key now), and the operator's Rename, Revoke and Revoke
// all. A tray window (TTrayWindow): at most one exists; it is not modal, refreshes itself while open (a
// change the core reports, and once a second for "last seen") and destroys itself when closed.
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "server/ServerIds.h"
#include "server/TrayWindow.h"

namespace vantrel {

class TfrmDevices : public TTrayWindow<TfrmDevices> {
 public:
  // The window, owned by the main window, with the list filled; opened by PrepareForm().
  explicit TfrmDevices(const TFormContext& context);
  // The device list changed (main window, on the user-interface thread).
  void DevicesChanged() { RefreshList(); }

  using enum TDevicesControl;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void StyleChanged() override;

 private:
  void CreateControls(HWND owner);
  void RefreshList();
  void UpdateButtons();
  std::string SelectedId() const;
  void btnRenameClick();
  void btnRevokeClick();
  void btnRevokeAllClick();
  void lvDevicesEndLabelEdit(const NMLVDISPINFOW& d);
  template <typename F>
  void Guarded(F work);

  std::vector<std::string> FIds;  // the device of each row, in row order
  HWND lvDevices = nullptr, btnRename = nullptr, btnRevoke = nullptr, btnRevokeAll = nullptr, btnClose = nullptr;
};

}  // namespace vantrel
