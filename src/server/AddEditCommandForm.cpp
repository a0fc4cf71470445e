#include "server/AddEditCommandForm.h"

#include "core/cds/CustomCommandsPacket.h"
#include "server/ModalFormRunner.h"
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

TfrmAddEditCommand::TfrmAddEditCommand(HWND owner) : FOwner(owner) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TfrmAddEditCommand::WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    wc.lpszClassName = ClassName;
    registered = RegisterClassExW(&wc) != 0;
  }
  FHandle = CreateFormWindow(ClassName, L"Add/edit command", 362, 269, owner, this);
  if (!FHandle) throw Exception("Cannot create the Add/edit command window");
  CreateControls();
}

TfrmAddEditCommand::~TfrmAddEditCommand() {
  if (FHandle) {
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
  }
}

void TfrmAddEditCommand::CreateControls() {
  pnlWarning = CreateActivityWarning(FHandle, 8, 8, 346, 41, idAddEditWarning);
  CreateChild(FHandle, L"STATIC", L"Button text:", SS_RIGHT, 8, 66, 104, 18, -1);
  edtButtonText = CreateChild(FHandle, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, 120, 62, 226, 24, idEdtButtonText,
                              WS_EX_CLIENTEDGE);
  CreateChild(FHandle, L"STATIC", L"Command:", SS_RIGHT, 8, 100, 104, 18, -1);
  edtCommand = CreateChild(FHandle, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, 120, 96, 226, 24, idEdtCommand,
                           WS_EX_CLIENTEDGE);
  chckbxRequiresInput = CreateChild(FHandle, L"BUTTON", L"Requires input", WS_TABSTOP | BS_AUTOCHECKBOX, 120, 130, 226,
                                    22, idChckbxRequiresInput);
  CreateChild(FHandle, L"STATIC", L"Default input:", SS_RIGHT, 8, 166, 104, 18, -1);
  edtDefaultInput = CreateChild(FHandle, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, 120, 162, 226, 24,
                                idEdtDefaultInput, WS_EX_CLIENTEDGE);
  chckbxConfirmCommand = CreateChild(FHandle, L"BUTTON", L"Confirm command", WS_TABSTOP | BS_AUTOCHECKBOX, 120, 196,
                                     226, 22, idChckbxConfirmCommand);
  btnOK = CreateChild(FHandle, L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 190, 232, 75, 27, IDOK);
  Button2 = CreateChild(FHandle, L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, 271, 232, 75, 27, IDCANCEL);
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

void TfrmAddEditCommand::AnyChange() {
  EnableWindow(btnOK, GetWindowTextLengthW(edtButtonText) > 0 && GetWindowTextLengthW(edtCommand) > 0);
}

void TfrmAddEditCommand::chckbxRequiresInputClick() { EnableWindow(edtDefaultInput, Checked(chckbxRequiresInput)); }

void TfrmAddEditCommand::btnOKClick() {
  if (!IsWindowEnabled(btnOK)) return;  // Enter in an edit box while OK is disabled
  FResult.ButtonText = FromWide(TextOf(edtButtonText));
  FResult.Command = FromWide(TextOf(edtCommand));
  FResult.RequiresInput = Checked(chckbxRequiresInput);
  FResult.DefaultInput = FResult.RequiresInput ? FromWide(TextOf(edtDefaultInput)) : std::string();
  FResult.ConfirmCommand = Checked(chckbxConfirmCommand);
  FAccepted = true;
  FDone = true;
}

LRESULT TfrmAddEditCommand::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (HandleActivityMessage(msg, pnlWarning)) return 0;
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: btnOKClick(); return 0;
        case IDCANCEL: FDone = true; return 0;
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
    case DM_GETDEFID:
      return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_CTLCOLORSTATIC:
      if (HBRUSH b = ActivityWarningColor(HWND(lp), HDC(wp), pnlWarning)) return LRESULT(b);
      break;
    case WM_CLOSE:
      FDone = true;
      return 0;
  }
  return DefWindowProcW(FHandle, msg, wp, lp);
}

LRESULT CALLBACK TfrmAddEditCommand::WndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<TfrmAddEditCommand*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    self->FHandle = h;
    SetWindowLongPtrW(h, GWLP_USERDATA, LONG_PTR(self));
  }
  auto* self = reinterpret_cast<TfrmAddEditCommand*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (!self || msg == WM_NCCREATE) return DefWindowProcW(h, msg, wp, lp);
  return self->HandleMessage(msg, wp, lp);
}

bool TfrmAddEditCommand::PrepareForm(HWND owner, TCommandData& CommandData) {
  TfrmAddEditCommand form(owner);
  form.SetCommandData(CommandData);
  ShowWindow(form.pnlWarning, SW_SHOW);
  RunModal(form.FHandle, owner, form.FDone, form.edtButtonText);
  if (!form.FAccepted) return false;
  CommandData = form.FResult;
  return true;
}

}  // namespace vantrel
