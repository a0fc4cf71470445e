#include "server/AddEditCommandForm.h"

#include "core/cds/CustomCommandsPacket.h"
#include "core/serverbase/CustomCommandText.h"
#include "win32/Win32Text.h"

namespace vantrel {
namespace {

constexpr int ClientWidth = 362, ClientHeight = 269, Margin = 8;
// The labels right-aligned in their column, the fields to their right.
constexpr TColumn colLabel{Margin, 104}, colField{120, 226}, colKeys{Margin, 176};
constexpr TColumn colCancel = TColumn::EndingAt(colField.Right(), 75),
                  colOK = TColumn::EndingAt(colCancel.Left - 6, 75);
constexpr int FieldHeight = 24, CheckHeight = 22, RowGap = 10, ButtonHeight = 27;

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
             WS_EX_DLGMODALFRAME, ClientWidth, ClientHeight, owner, true);
  if (!FHandle) throw Exception("Cannot create the Add/edit command window");
  CreateControls();
}

void TfrmAddEditCommand::CreateControls() {
  const DWORD label = WS_VISIBLE | SS_RIGHT, edit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
              check = WS_VISIBLE | WS_TABSTOP;
  TRows rows(Margin);
  rows.Add(41);
  AddActivityWarning(rows.Cell({Margin, 346}, 41), true, idAddEditWarning);
  // A labelled field in a row of its own.
  auto field = [&](const wchar_t* text, int id, int gap) {
    rows.Add(FieldHeight, gap);
    AddControl(L"STATIC", text, label, rows.Cell(colLabel, 18, 4), -1);
    return AddControl(L"EDIT", L"", edit, rows.Cell(colField, FieldHeight), id, WS_EX_CLIENTEDGE);
  };
  auto checkBox = [&](const wchar_t* text, int id) {
    rows.Add(CheckHeight, RowGap);
    return AddCheckBox(text, check, rows.Cell(colField, CheckHeight), id);
  };
  edtButtonText = field(L"Button text:", idEdtButtonText, 13);
  edtCommand = field(L"Command:", idEdtCommand, RowGap);
  chckbxRequiresInput = checkBox(L"Requires input", idChckbxRequiresInput);
  edtDefaultInput = field(L"Default input:", idEdtDefaultInput, RowGap);
  chckbxConfirmCommand = checkBox(L"Confirm command", idChckbxConfirmCommand);
  rows.Add(42, 6);
  lblCommandKeys = AddControl(L"STATIC", L"", WS_VISIBLE | SS_LEFT, rows.Cell(colKeys, 42), idLblCommandKeys);
  btnOK =
      AddControl(L"BUTTON", L"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, rows.Cell(colOK, ButtonHeight, 8), IDOK);
  Button2 = AddControl(L"BUTTON", L"Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                       rows.Cell(colCancel, ButtonHeight, 8), IDCANCEL);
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
