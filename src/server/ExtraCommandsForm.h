#pragma once
// "Custom commands": the window in which the operator maintains the custom command list. A tray
// window (TTrayWindow) of shape Modal: created for each opening, it loads the list from the settings
// folder, saves every change at once and is destroyed when it closes. One window at a time: while
// one is open it only comes to the front (two would each save their own list, the last save winning).
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "core/cds/CustomCommandsStore.h"
#include "core/platform/Clock.h"
#include "server/ServerIds.h"
#include "server/TrayWindow.h"

namespace vantrel {

class TfrmExtraCommands : public TTrayWindow<TfrmExtraCommands> {
 public:
  static constexpr TTrayShape Shape = TTrayShape::Modal;

  // The window over owner on the list in settingsFolder (by default over the main window, on the
  // program's settings folder). Errors it cannot deal with itself (an unreadable file, a failed
  // write) go to the context's error handler.
  explicit TfrmExtraCommands(const TFormContext& context);
  TfrmExtraCommands(const TFormContext& context, HWND owner, const std::string& settingsFolder);

  using enum TExtraCommandsControl;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void StyleChanged() override;
  void Opening() override { LoadCommands(); }

 private:
  void CreateControls();
  void LoadCommands();
  void RefreshGrid();
  void dtsrcCommandsDataChange();
  void EditCurrentCommand();
  void MoveCurrentCommand(bool down);
  void btnAddClick();
  void btnDeleteClick();
  void DBGrid1DblClick();
  void DBGrid1ItemChanged(const NMLISTVIEW& n);
  void DrawArrowButton(const DRAWITEMSTRUCT& d);
  template <typename F>
  void Guarded(F work);

  TSystemClock FClock;
  TCustomCommandsStore FStore;
  HWND DBGrid1 = nullptr, btnAdd = nullptr, btnEdit = nullptr, btnDelete = nullptr, btnMoveUp = nullptr,
       btnMoveDown = nullptr, Button1 = nullptr;
  bool FFilling = false;
};

}  // namespace vantrel
