#include "server/DiagnosticsForm.h"

#include <algorithm>

#include "core/serverbase/SettingsSchema.h"
#include "server/ServerApp.h"
#include "server/ServerIds.h"
#include "win32/Win32Text.h"

namespace vantrel {
namespace {
constexpr int StripHeight = 57;
}  // namespace

TfrmDiagnostics::TfrmDiagnostics(const TFormContext& context) : TForm(context) {
  FLog = std::make_unique<TDiagnosticsLog>(TServerApp::Get().Clock(), [this] {
    if (FHandle) PostMessageW(FHandle, VQX_LOG_PENDING, 0, 0);
  });
}

void TfrmDiagnostics::CreateHidden() {
  CreateForm(L"TfrmDiagnostics", L"Diagnostics", WS_OVERLAPPEDWINDOW, 0, 597, 279, nullptr, false);
  AddActivityWarning({8, 8, 420, 41});
  // Placed by LayoutControls.
  btnClose = AddControl(L"BUTTON", L"Close", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, {0, 0, 75, 25}, idDiagClose);
  Label1 = AddControl(L"STATIC", L"Log", WS_VISIBLE | SS_CENTER, {0, 0, 100, 16}, 0);
  SendMessageW(Label1, WM_SETFONT, reinterpret_cast<WPARAM>(BoldFont()), FALSE);
  lstbxCommands = AddControl(L"LISTBOX", L"", WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOSEL,
                             {0, 0, 100, 100}, idDiagList, WS_EX_CLIENTEDGE);
  SendMessageW(lstbxCommands, LB_SETITEMHEIGHT, 0, 13);
  LayoutControls();
}

void TfrmDiagnostics::LayoutControls() {
  RECT r;
  GetClientRect(FHandle, &r);
  int w = r.right, h = r.bottom;
  // Close in the strip at the top, then the caption and the list across the whole width.
  Place(btnClose, {w - 75 - 12, (StripHeight - 25) / 2, 75, 25});
  TRows rows(StripHeight);
  rows.Add(16, 2);
  Place(Label1, rows.Cell({0, w}, 16));
  rows.Add(std::max(0, h - rows.Bottom() - 2), 2);
  Place(lstbxCommands, rows.Cell({0, w}, rows.Bottom() - rows.Top()));
}

void TfrmDiagnostics::PrepareForm() {
  LoadPosition();
  IsLoaded = true;
  Show();
}

void TfrmDiagnostics::AddCommandMessage(const std::string& msg) { FLog->AddCommandMessage(msg); }

void TfrmDiagnostics::AddTetherMessage(const std::string& msg) { FLog->AddTetherMessage(msg); }

void TfrmDiagnostics::LoadPosition() {
  RECT r;
  GetWindowRect(FHandle, &r);
  TIniFile ini = TServerApp::Get().Settings();
  int top = ReadValue(ini, ServerIni::DiagnosticsTop, r.top);
  int left = ReadValue(ini, ServerIni::DiagnosticsLeft, r.left);
  int width = ReadValue(ini, ServerIni::DiagnosticsWidth, r.right - r.left);
  int height = ReadValue(ini, ServerIni::DiagnosticsHeight, r.bottom - r.top);
  SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmDiagnostics::SavePosition() {
  RECT r;
  GetWindowRect(FHandle, &r);
  TIniFile ini = TServerApp::Get().Settings();
  WriteValue(ini, ServerIni::DiagnosticsTop, r.top);
  WriteValue(ini, ServerIni::DiagnosticsLeft, r.left);
  WriteValue(ini, ServerIni::DiagnosticsWidth, r.right - r.left);
  WriteValue(ini, ServerIni::DiagnosticsHeight, r.bottom - r.top);
}

void TfrmDiagnostics::MovePendingLines() {
  if (!FLog->MovePending()) return;
  SendMessageW(lstbxCommands, WM_SETREDRAW, FALSE, 0);
  SendMessageW(lstbxCommands, LB_RESETCONTENT, 0, 0);
  for (const auto& line : FLog->Lines())
    SendMessageW(lstbxCommands, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToWide(line).c_str()));
  SendMessageW(lstbxCommands, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(lstbxCommands, nullptr, TRUE);
}

void TfrmDiagnostics::btnCloseClick() { Hide(); }

LRESULT TfrmDiagnostics::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case VQX_LOG_PENDING: MovePendingLines(); return 0;
    case WM_EXITSIZEMOVE:
      if (IsLoaded) SavePosition();
      return 0;
    case WM_SIZE:
      if (btnClose) LayoutControls();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == idDiagClose || LOWORD(wParam) == IDCANCEL) btnCloseClick();
      return 0;
    case WM_CLOSE: Hide(); return 0;
  }
  return DefaultHandler(msg, wParam, lParam);
}

}  // namespace vantrel
