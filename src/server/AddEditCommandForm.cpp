#include "server/AddEditCommandForm.h"

#include "core/cds/CustomCommandsPacket.h"
#include "core/serverbase/CustomCommandText.h"
#include "win32/Win32Text.h"

namespace vantrel {
namespace {

std::wstring TextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::wstring w(size_t(n) + 1, L'\0');
  n = GetWindowTextW(h, w.data(), n + 1);
  w.resize(size_t(n));
  return w;
}

bool Checked(HWND h) { return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

TfrmAddEditCommand::TfrmAddEditCommand(const TFormContext& context, HWND owner) : TForm(context) {
  CreateForm(L"TfrmAddEditCommand", L"Add/edit command", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
             WS_EX_DLGMODALFRAME, 362, 269, owner, true);
  if (!FHandle) throw Exception("Cannot create the Add/edit command window");
  CreateControls();
}

void TfrmAddEditCommand::CreateControls() {
  const DWORD label = WS_VISIBLE | SS_RIGHT, edit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
              check = WS_VISIBLE | WS_TABSTOP;
  AddActivityWarning(8, 8, 346, 41, true, idAddEditWarning);
  AddControl(L"STATIC", L"Button text:", label, 8, 66, 104, 18, -1);
  edtButtonText = AddControl(L"EDIT", L"", edit, 120, 62, 226, 24, idEdtButtonText, WS_EX_CLIENTEDGE);
  AddControl(L"STATIC", L"Command:", label, 8, 100, 104, 18, -1);
  edtCommand = AddControl(L"EDIT", L"", edit, 120, 96, 226, 24, idEdtCommand, WS_EX_CLIENTEDGE);
  chckbxRequiresInput = AddCheckBox(L"Requires input", check, 120, 130, 226, 22, idChckbxRequiresInput);
  AddControl(L"STATIC", L"Default input:", label, 8, 166, 104, 18, -1);
  edtDefaultInput = AddControl(L"EDIT", L"", edit, 120, 162, 226, 24, idEdtDefaultInput, WS_EX_CLIENTEDGE);
  chckbxConfirmCommand = AddCheckBox(L"Confirm command", check, 120, 196, 226, 22, idChckbxConfirmCommand);
  lblCommandKeys = AddControl(L"STATIC", L"", WS_VISIBLE | SS_LEFT, 8, 224, 176, 42, idLblCommandKeys);
  btnOK = AddControl(L"BUTTON", L"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 190, 232, 75, 27, IDOK);
  Button2 = AddControl(L"BUTTON", L"Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 271, 232, 75, 27, IDCANCEL);
  FActiveControl = edtButtonText;
  SendMessageW(edtButtonText, EM_LIMITTEXT, kButtonTextWidth, 0);
  SendMessageW(edtCommand, EM_LIMITTEXT, kCommandWidth, 0);
  SendMessageW(edtDefaultInput, EM_LIMITTEXT, kDefaultInputWidth, 0);
  EnableWindow(edtDefaultInput, FALSE);
  EnableWindow(btnOK, FALSE);
}

void TfrmAddEditCommand::SetCommandData(const TCommandData& d) {
  SetWindowTextW(edtButtonText, ToWide(d.ButtonText).c_str());
  SetWindowTextW(edtCommand, ToWide(d.Command).c_str());
  SetWindowTextW(edtDefaultInput, ToWide(d.DefaultInput).c_str());
  SendMessageW(chckbxRequiresInput, BM_SETCHECK, d.RequiresInput ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(chckbxConfirmCommand, BM_SETCHECK, d.ConfirmCommand ? BST_CHECKED : BST_UNCHECKED, 0);
  if (d.RequiresInput) chckbxRequiresInputClick();
  AnyChange();
}

std::string TfrmAddEditCommand::CommandKeysNote(bool& refused) {
  std::string texts[] = {FromWide(TextOf(edtCommand)),
                         Checked(chckbxRequiresInput) ? FromWide(TextOf(edtDefaultInput)) : ""};
  refused = true;
  for (const std::string& t : texts)
    if (std::string why = CustomTextRefusal(t); !why.empty()) return "Cannot be typed: " + why;
  refused = false;
  std::string jog = CustomTextJogKeys(texts[0] + texts[1]);
  return jog.empty() ? jog : "Jog keys: " + jog;
}

void TfrmAddEditCommand::AnyChange() {
  EnableWindow(btnOK, GetWindowTextLengthW(edtButtonText) > 0 && GetWindowTextLengthW(edtCommand) > 0);
  bool refused = false;
  SetWindowTextW(lblCommandKeys, ToWide(CommandKeysNote(refused)).c_str());
}

void TfrmAddEditCommand::chckbxRequiresInputClick() {
  EnableWindow(edtDefaultInput, Checked(chckbxRequiresInput));
  AnyChange();
}

void TfrmAddEditCommand::btnOKClick() {
  if (!IsWindowEnabled(btnOK)) return;  // Enter in an edit box while OK is disabled
  bool refused = false;
  CommandKeysNote(refused);
  if (refused) {  // the note says why; the dialog stays open
    MessageBeep(MB_ICONWARNING);
    return;
  }
  FResult.ButtonText = FromWide(TextOf(edtButtonText));
  FResult.Command = FromWide(TextOf(edtCommand));
  FResult.RequiresInput = Checked(chckbxRequiresInput);
  FResult.DefaultInput = FResult.RequiresInput ? FromWide(TextOf(edtDefaultInput)) : std::string();
  FResult.ConfirmCommand = Checked(chckbxConfirmCommand);
  SetModalResult(IDOK);
}

LRESULT TfrmAddEditCommand::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: btnOKClick(); return 0;
        case IDCANCEL: SetModalResult(IDCANCEL); return 0;
        case idEdtButtonText:
        case idEdtCommand:
        case idEdtDefaultInput:
          if (HIWORD(wp) == EN_CHANGE) AnyChange();
          return 0;
        case idChckbxRequiresInput:
          if (HIWORD(wp) == BN_CLICKED) chckbxRequiresInputClick();
          return 0;
      }
      break;
    case DM_GETDEFID: return MAKELRESULT(IDOK, DC_HASDEFID);
  }
  return DefaultHandler(msg, wp, lp);
}

bool TfrmAddEditCommand::PrepareForm(const TFormContext& context, HWND owner, TCommandData& CommandData) {
  TfrmAddEditCommand form(context, owner);
  form.SetCommandData(CommandData);
  if (form.ShowModal() != IDOK) return false;
  CommandData = form.FResult;
  return true;
}

}  // namespace vantrel
