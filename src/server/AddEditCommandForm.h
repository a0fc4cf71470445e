#pragma once
// "Add/edit command": the modal dialog that edits one custom command.
#include <windows.h>

#include "core/cds/CustomCommandsStore.h"
#include "server/Form.h"
#include "server/ServerIds.h"

namespace vantrel {

class TfrmAddEditCommand : public TForm {
 public:
  // Creates the dialog, fills it from CommandData and shows it modally over owner. On OK the values
  // go back into CommandData and the result is true; on Cancel CommandData stays as it was.
  static bool PrepareForm(const TFormContext& context, HWND owner, TCommandData& CommandData);

  using enum TAddEditCommandControl;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  TfrmAddEditCommand(const TFormContext& context, HWND owner);
  void SetCommandData(const TCommandData& data);  // the dialog's write-only CommandData
  void CreateControls();
  void AnyChange();
  void chckbxRequiresInputClick();
  void btnOKClick();
  // Why the texts cannot be typed, else the jog keys they type, else empty; shown in lblCommandKeys.
  std::string CommandKeysNote(bool& refused);

  HWND edtButtonText = nullptr, edtCommand = nullptr, chckbxRequiresInput = nullptr, edtDefaultInput = nullptr,
       chckbxConfirmCommand = nullptr, btnOK = nullptr, Button2 = nullptr, lblCommandKeys = nullptr;
  TCommandData FResult;
};

}  // namespace vantrel
