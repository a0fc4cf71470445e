#pragma once
// "Add/edit command": the modal dialog that edits one custom command.
#include <windows.h>

#include "core/cds/CustomCommandsStore.h"
#include "server/ServerIds.h"

namespace vantrel {

class TfrmAddEditCommand {
 public:
  // Creates the dialog, fills it from CommandData and shows it modally over owner. On OK the values
  // go back into CommandData and the result is true; on Cancel CommandData stays as it was.
  static bool PrepareForm(HWND owner, TCommandData& CommandData);

  static constexpr const wchar_t* ClassName = L"TfrmAddEditCommand";
  using enum TAddEditCommandControl;

 private:
  explicit TfrmAddEditCommand(HWND owner);
  ~TfrmAddEditCommand();
  void SetCommandData(const TCommandData& data);  // the dialog's write-only CommandData
  void CreateControls();
  void AnyChange();
  void chckbxRequiresInputClick();
  void btnOKClick();
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK WndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

  HWND FHandle = nullptr;
  HWND FOwner;
  HWND pnlWarning = nullptr, edtButtonText = nullptr, edtCommand = nullptr, chckbxRequiresInput = nullptr,
       edtDefaultInput = nullptr, chckbxConfirmCommand = nullptr, btnOK = nullptr, Button2 = nullptr;
  bool FDone = false;
  bool FAccepted = false;
  TCommandData FResult;
};

}  // namespace vantrel
