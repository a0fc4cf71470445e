#pragma once
// "Custom commands": the window in which the operator maintains the custom command list. It is
// created for each opening, loads the list from the settings folder, saves every change at once and
// is destroyed when it closes.
#include <windows.h>

#include <commctrl.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/platform/Clock.h"
#include "core/cds/CustomCommandsStore.h"
#include "server/ServerIds.h"

namespace vantrel {

// Receives errors that the window cannot deal with itself (an unreadable file, a failed write):
// the application's error handler.
using TErrorHandler = std::function<void(const std::exception&)>;

class TfrmExtraCommands {
 public:
  // Creates the window over owner, shows it modally and destroys it when it closes.
  static void PrepareForm(HWND owner, const std::string& settingsFolder, const TErrorHandler& onError);

  static constexpr const wchar_t* ClassName = L"TfrmExtraCommands";
  using enum TExtraCommandsControl;

 private:
  TfrmExtraCommands(HWND owner, const std::string& settingsFolder, const TErrorHandler& onError);
  ~TfrmExtraCommands();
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
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK WndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

  HWND FHandle = nullptr;
  HWND FOwner;
  TErrorHandler FOnError;
  TSystemClock FClock;
  TCustomCommandsStore FStore;
  HWND pnlWarning = nullptr, DBGrid1 = nullptr, btnAdd = nullptr, btnEdit = nullptr, btnDelete = nullptr,
       btnMoveUp = nullptr, btnMoveDown = nullptr, Button1 = nullptr;
  bool FDone = false;
  bool FFilling = false;
};

// The tray menu's entry point.
inline void ShowExtraCommands(HWND owner, const std::string& settingsFolder, const TErrorHandler& onError) {
  TfrmExtraCommands::PrepareForm(owner, settingsFolder, onError);
}

}  // namespace vantrel
