#pragma once
// "Custom commands": the window in which the operator maintains the custom command list. It is
// created for each opening, loads the list from the settings folder, saves every change at once and
// is destroyed when it closes.
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "core/cds/CustomCommandsStore.h"
#include "core/platform/Clock.h"
#include "server/Form.h"
#include "server/ServerIds.h"

namespace vantrel {

class TfrmExtraCommands : public TForm {
 public:
  // Creates the window over owner, shows it modally and destroys it when it closes. Errors it cannot
  // deal with itself (an unreadable file, a failed write) go to the context's error handler. One
  // window at a time: while one is open it only comes to the front (two would each save their own
  // list, the last save winning).
  static void PrepareForm(const TFormContext& context, HWND owner, const std::string& settingsFolder);

  using enum TExtraCommandsControl;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void StyleChanged() override;

 private:
  TfrmExtraCommands(const TFormContext& context, HWND owner, const std::string& settingsFolder);
  void CreateControls();
  void FormCreate();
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

  static TfrmExtraCommands* FOpen;  // the open window, if any
  TSystemClock FClock;
  TCustomCommandsStore FStore;
  HWND DBGrid1 = nullptr, btnAdd = nullptr, btnEdit = nullptr, btnDelete = nullptr, btnMoveUp = nullptr,
       btnMoveDown = nullptr, Button1 = nullptr;
  bool FFilling = false;
};

}  // namespace vantrel
