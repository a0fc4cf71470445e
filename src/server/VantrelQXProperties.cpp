#include "server/VantrelQXProperties.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <climits>
#include <mutex>
#include <variant>

#include "core/base/IniFile.h"
#include "core/base/Text.h"
#include "core/serverbase/VantrelConsts.h"
#include "core/shell/StartupShortcut.h"
#include "core/shell/StyleCatalog.h"
#include "core/keys/KeyStrokes.h"
#include "core/serverbase/SettingsSchema.h"
#include "server/DevicesForm.h"
#include "server/FindWindowForm.h"
#include "server/LocalAddresses.h"
#include "server/ServerApp.h"
#include "server/ServerPlatform.h"
#include "server/ServerStyles.h"
#include "server/ShortcutUtils.h"
#include "server/VantrelQXMain.h"
#include "win32/Win32Text.h"

namespace vantrel {

TfrmVantrelQXProperties* TfrmVantrelQXProperties::FInstance = nullptr;

namespace {
constexpr UINT_PTR tmrSendTest = 1;
constexpr int AddressLineHeight = 15;
constexpr int AddressRoom = 3 * AddressLineHeight;  // lines that fit before the dialog grows

// The dialog's columns: the whole width inside the margins, the insides of the frames, and the
// columns of the frames' rows and of the rows below them.
constexpr int ClientWidth = 367, Margin = 8;
constexpr TColumn colWhole{Margin, ClientWidth - 2 * Margin};
constexpr TColumn colCaption{10, 200};
constexpr TColumn colInside{20, 327};
constexpr TColumn colLabel{20, 50}, colNumber{80, 80}, colSkin{80, 150}, colCheck{20, 220}, colNote{240, 112};
constexpr TColumn colDevices = TColumn::EndingAt(colInside.Right(), 85);
constexpr TColumn colTextLabel{Margin, 90}, colText{100, 180};
constexpr TColumn colSendTest = TColumn::EndingAt(colWhole.Right(), 75);
constexpr TColumn colOutcome{colText.Left, colWhole.Right() - colText.Left};
constexpr TColumn colFind{Margin, 130}, colPendant = colFind.Then(4, 50), colOK = colPendant.Then(4, 75);
constexpr TColumn colCancel = TColumn::EndingAt(colWhole.Right(), 75);
constexpr int CaptionRow = 14, FrameTopRoom = 14, TextRow = 22, CheckRow = 22, RowGap = 6, ButtonHeight = 26;

std::wstring WindowTextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::wstring w(n + 1, L'\0');
  GetWindowTextW(h, w.data(), n + 1);
  w.resize(n);
  return w;
}

bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void SetChecked(HWND box, bool on) { SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

}  // namespace

void TfrmVantrelQXProperties::PrepareForm() {
  if (!FInstance) {
    auto* form = new TfrmVantrelQXProperties(TServerApp::Get().FormContext());
    FInstance = form;
    try {
      form->CreateControls(TServerApp::Get().MainWindow());
      form->FormCreate();
    } catch (...) {
      FInstance = nullptr;
      delete form;
      throw;
    }
  }
  FInstance->Show();
  SetFocus(FInstance->btnOK);
}

void TfrmVantrelQXProperties::CreateControls(HWND owner) {
  std::vector<std::string> addresses = GetLocalIPAddresses();
  int port = ReadValue(TServerApp::Get().Settings(), ServerIni::Port);
  std::wstring addressText;
  for (const auto& line : AddressLines(addresses, port)) {
    if (!addressText.empty()) addressText += L"\r\n";
    addressText += ToWide(line);
  }
  // The address label grows with its content; the dialog grows with it.
  int addressHeight = std::max(1, int(addresses.size())) * AddressLineHeight;

  // The height follows from the rows; SetClientSize sets it at the end.
  CreateForm(L"TfrmVantrelQXProperties", L"Vantrel QX Server Properties", WS_POPUP | WS_CAPTION | WS_SYSMENU,
             WS_EX_DLGMODALFRAME, ClientWidth, 0, owner, true);
  TRows rows(4);
  rows.Add(36);
  AddActivityWarning(rows.Cell(colWhole, 36));  // two lines in this narrow dialog

  // The frames' captions are labels of their own above the frame, so they take the style's colours.
  rows.Add(CaptionRow, 4);
  AddControl(L"STATIC", L"Settings", WS_VISIBLE, rows.Cell(colCaption, 16), 0);
  const int settingsTop = rows.Bottom();
  GroupBox1 = AddControl(L"BUTTON", L"", WS_VISIBLE | BS_GROUPBOX, {}, 0);
  // The settings' number boxes, then their check boxes, from the rows.
  const int devicesTop = settingsTop + FrameTopRoom;  // level with the first row
  int gap = FrameTopRoom;
  for (int row : PropertiesRows()) {
    if (ServerIni::Rows[row].Control != TSettingControl::NumberBox) continue;
    rows.Add(TextRow, gap);
    AddSettingControl(row, rows);
    gap = 8;
  }
  DWORD group = WS_GROUP;
  for (int row : PropertiesRows()) {
    if (ServerIni::Rows[row].Control != TSettingControl::CheckBox) continue;
    rows.Add(CheckRow, gap);
    FSettings.push_back({row, AddCheckBox(ToWide(ServerIni::Rows[row].Label), WS_VISIBLE | WS_TABSTOP | group,
                                          rows.Cell(colCheck, 20), PropertiesControlId(row))});
    gap = 0, group = 0;
  }
  btnDevices = AddControl(L"BUTTON", L"Devices\u2026", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON,
                          {colDevices.Left, devicesTop, colDevices.Width, ButtonHeight}, idPropDevices);
  rows.Add(TextRow, 9);
  AddControl(L"STATIC", L"Skin:", WS_VISIBLE, rows.Cell(colLabel, 16, 4), 0);
  cmbxSkin = AddControl(L"COMBOBOX", L"", WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT,
                        rows.Cell(colSkin, 320), idPropSkin);
  Label5 = AddControl(L"STATIC", L"Note: other windows may be closed when changing skin.", WS_VISIBLE,
                      rows.Cell(colNote, 58, -21), 0);
  rows.Add(0, 19);
  Place(GroupBox1, {colWhole.Left, settingsTop, colWhole.Width, rows.Bottom() - settingsTop});

  rows.Add(CaptionRow, RowGap);
  AddControl(L"STATIC", L"Information", WS_VISIBLE, rows.Cell(colCaption, 16), 0);
  const int informationTop = rows.Bottom();
  GroupBox2 = AddControl(L"BUTTON", L"", WS_VISIBLE | BS_GROUPBOX, {}, 0);
  rows.Add(32, 12);
  Label3 = AddControl(L"STATIC", L"The IP address of this computer must be entered on your mobile device.", WS_VISIBLE,
                      rows.Cell(colInside, 32), 0);
  SendMessageW(Label3, WM_SETFONT, reinterpret_cast<WPARAM>(BoldFont()), FALSE);
  rows.Add(16, 2);
  Label1 = AddControl(L"STATIC", L"IP address(es) on this computer:", WS_VISIBLE, rows.Cell(colInside, 16), 0);
  rows.Add(std::max(addressHeight, AddressRoom), 2);
  lblIPAddress = AddControl(L"STATIC", addressText, WS_VISIBLE | SS_NOPREFIX, rows.Cell(colInside, addressHeight),
                            idPropAddresses);
  rows.Add(0, 13);
  Place(GroupBox2, {colWhole.Left, informationTop, colWhole.Width, rows.Bottom() - informationTop});

  // The settings' text boxes, each a row of its own under the frames.
  for (int row : PropertiesRows()) {
    if (ServerIni::Rows[row].Control != TSettingControl::TextBox) continue;
    rows.Add(TextRow, RowGap);
    AddSettingControl(row, rows);
    if (row != ServerIni::JobEventsURLRow) continue;
    btnSendTest = AddControl(L"BUTTON", L"Send test", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON,
                             rows.Cell(colSendTest, ButtonHeight, -2), idPropSendTest);
    rows.Add(16, 4);
    lblSendTestOutcome =
        AddControl(L"STATIC", L"", WS_VISIBLE | SS_NOPREFIX, rows.Cell(colOutcome, 16), idPropSendTestOutcome);
  }

  rows.Add(ButtonHeight, RowGap);
  btnFindKeypadWindow = AddControl(L"BUTTON", L"Find Keypad Window", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON,
                                   rows.Cell(colFind, ButtonHeight), idPropFindKeypad);
  btnPendant = AddControl(L"BUTTON", L"Pendant\u2026", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                          rows.Cell(colPendant, ButtonHeight), idPropPendant);
  btnOK =
      AddControl(L"BUTTON", L"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, rows.Cell(colOK, ButtonHeight), IDOK);
  btnCancel = AddControl(L"BUTTON", L"Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                         rows.Cell(colCancel, ButtonHeight), IDCANCEL);
  SetClientSize(ClientWidth, rows.Bottom() + Margin);
}

// A number box (with its arrows) or a text box of a setting, with its label, in the current row.
void TfrmVantrelQXProperties::AddSettingControl(int row, const TRows& rows) {
  const TSettingRow& setting = ServerIni::Rows[row];
  const bool number = setting.Control == TSettingControl::NumberBox;
  AddControl(L"STATIC", ToWide(setting.Label), WS_VISIBLE,
             number ? rows.Cell(colLabel, 16, 3) : rows.Cell(colTextLabel, 16, 4), 0);
  TSettingBox box{row};
  box.Control =
      AddControl(L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL,
                 rows.Cell(number ? colNumber : colText, TextRow), PropertiesControlId(row), WS_EX_CLIENTEDGE);
  if (number) {
    // The arrows step the number in the box themselves (UDN_DELTAPOS): a setting has no bounds.
    box.UpDown = AddControl(UPDOWN_CLASSW, L"", WS_VISIBLE | UDS_ALIGNRIGHT | UDS_ARROWKEYS, {}, 0);
    SendMessageW(box.UpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(box.Control), 0);
    SendMessageW(box.UpDown, UDM_SETRANGE32, 0, 100);  // only the direction of the arrows matters
  }
  FSettings.push_back(box);
}

HWND TfrmVantrelQXProperties::SettingControl(int row) const {
  for (const TSettingBox& box : FSettings)
    if (box.Row == row) return box.Control;
  return nullptr;
}

void TfrmVantrelQXProperties::FormCreate() {
  LoadProperties();
  for (const auto& name : TStyleCatalog::StyleNames())
    SendMessageW(cmbxSkin, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToWide(name).c_str()));
  std::wstring active = ToWide(TStyleManager::ActiveStyle());
  LRESULT index = SendMessageW(cmbxSkin, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(active.c_str()));
  SendMessageW(cmbxSkin, CB_SETCURSEL, index == CB_ERR ? WPARAM(-1) : WPARAM(index), 0);
}

void TfrmVantrelQXProperties::LoadProperties() {
  FLoaded = vantrel::LoadProperties(TServerApp::Get().Settings());
  for (const TSettingBox& box : FSettings) {
    const TSettingValue& v = FLoaded.At(box.Row);
    if (const bool* on = std::get_if<bool>(&v)) SetChecked(box.Control, *on);
    else if (const int* number = std::get_if<int>(&v)) SetWindowTextW(box.Control, std::to_wstring(*number).c_str());
    else SetWindowTextW(box.Control, ToWide(std::get<std::string>(v)).c_str());
  }
}

TPropertiesValues TfrmVantrelQXProperties::ControlValues() const {
  TPropertiesValues v = FLoaded;
  for (const TSettingBox& box : FSettings) {
    switch (ServerIni::Rows[box.Row].Control) {
      case TSettingControl::CheckBox: v.SetAt(box.Row, Checked(box.Control)); break;
      case TSettingControl::NumberBox: {
        // Text that is not a whole number (an emptied box) keeps the number the dialog opened with.
        int number = 0;
        if (TryStrToInt(FromWide(WindowTextOf(box.Control)), number)) v.SetAt(box.Row, number);
        break;
      }
      case TSettingControl::TextBox: v.SetAt(box.Row, FromWide(WindowTextOf(box.Control))); break;
      case TSettingControl::None: break;
    }
  }
  return v;
}

void TfrmVantrelQXProperties::SetStartWithWindows(bool on) {
  if (on) CreateShortcut(StartupShortcutName, CSIDL_COMMON_STARTUP);
  else DeleteShortcut(StartupShortcutName, CSIDL_COMMON_STARTUP);
}

void TfrmVantrelQXProperties::SaveProperties() {
  TIniFile ini = TServerApp::Get().Settings();
  vantrel::SaveProperties(ini, ControlValues(), TServerApp::Get().Running(),
                          [this](bool on) { SetStartWithWindows(on); });
}

void TfrmVantrelQXProperties::ApplyPort() {
  TfrmServerMain* main = TServerApp::Get().MainForm();
  if (!main) return;
  vantrel::ApplyPort(ControlValues().Get(ServerIni::Port), main->Hosting(), [main] {
    main->RecreateHosting();
    return main->Hosting();
  });
}

void TfrmVantrelQXProperties::SaveKeyPadInfo(const std::string& className, const std::string& windowText) {
  TIniFile ini = TServerApp::Get().Settings();
  vantrel::SaveKeyPadInfo(ini, TServerApp::Get().Running(), className, windowText,
                          Checked(SettingControl(ServerIni::StartWithWindowsRow)),
                          [this](bool on) { SetStartWithWindows(on); });
}

void TfrmVantrelQXProperties::btnOKClick() {
  SaveProperties();
  ApplyPort();  // an error leaves the dialog open; the handler reports it
  Close();
}

void TfrmVantrelQXProperties::btnCancelClick() { Close(); }

void TfrmVantrelQXProperties::FormClose() {
  // The dialog destroys itself; nothing may touch it after this.
  FInstance = nullptr;
  delete this;
}

// The browser pendant's page with this computer's addresses as QR codes, in the PC's browser.
void TfrmVantrelQXProperties::btnPendantClick() {
  std::wstring url = L"http://localhost:" + std::to_wstring(HttpPort) + L"/pendant/qr";
  ShellExecuteW(Handle(), L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

struct TfrmVantrelQXProperties::TSendTest {
  std::mutex Lock;
  bool Done = false;
  std::string Outcome;
};

// One test event to the URL in the box (stored or not), on the job events' worker; its outcome shows
// under the box and in the Diagnostics log.
void TfrmVantrelQXProperties::btnSendTestClick() {
  const std::string url = Trim(FromWide(WindowTextOf(SettingControl(ServerIni::JobEventsURLRow))));
  if (url.empty()) {
    SetWindowTextW(lblSendTestOutcome, L"Enter a URL first");
    return;
  }
  auto test = std::make_shared<TSendTest>();
  FSendTest = test;
  SetWindowTextW(lblSendTestOutcome, L"Sending\u2026");
  EnableWindow(btnSendTest, FALSE);
  TServerPlatform::Get().Core().Jobs().SendTest(url, [test, url](bool, const std::string& text) {
    TServerApp::Get().LogToDiagnostics("Send test to " + url + ": " + text);
    std::lock_guard<std::mutex> g(test->Lock);
    test->Done = true;
    test->Outcome = text;
  });
  SetTimer(FHandle, tmrSendTest, 250, nullptr);
}

void TfrmVantrelQXProperties::tmrSendTestTimer() {
  if (!FSendTest) return;
  std::string outcome;
  {
    std::lock_guard<std::mutex> g(FSendTest->Lock);
    if (!FSendTest->Done) return;
    outcome = FSendTest->Outcome;
  }
  KillTimer(FHandle, tmrSendTest);
  FSendTest.reset();
  SetWindowTextW(lblSendTestOutcome, ToWide(outcome).c_str());
  EnableWindow(btnSendTest, TRUE);
}

void TfrmVantrelQXProperties::btnFindKeypadWindowClick() {
  // The same search the keystroke operations make for the open KeyPad.
  if (FindKeypadWindow(TServerPlatform::Get().Windows(), TServerApp::Get().Running())) {
    int answer = MessageBoxW(FHandle, ToWide(KeypadVisibleQuestion).c_str(), L"Information",
                             MB_YESNOCANCEL | MB_ICONINFORMATION);
    if (answer != IDYES) return;
  }
  IdentifyKeyPadWindow();
}

void TfrmVantrelQXProperties::IdentifyKeyPadWindow() {
  TfrmFindWindow finder(Context(), FHandle);
  if (finder.ShowModal() == IDYES) SaveKeyPadInfo(finder.ChosenWindowClass(), finder.ChosenWindowText());
}

std::string TfrmVantrelQXProperties::SelectedSkin() const {
  LRESULT index = SendMessageW(cmbxSkin, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return {};
  LRESULT len = SendMessageW(cmbxSkin, CB_GETLBTEXTLEN, WPARAM(index), 0);
  std::wstring text(std::size_t(len) + 1, L'\0');
  SendMessageW(cmbxSkin, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::size_t(len));
  return FromWide(text);
}

void TfrmVantrelQXProperties::cmbxSkinChange() { PostMessageW(FHandle, VQX_SKIN_STEP, 1, 0); }

void TfrmVantrelQXProperties::ApplySkin() {
  // A style that cannot be set leaves the previous one, without a message.
  if (TStyleManager::TrySetStyle(SelectedSkin())) TForm::RestyleAll();
}

void TfrmVantrelQXProperties::SkinStep(int step) {
  switch (step) {
    case 1: {
      std::string name = SelectedSkin();
      if (!name.empty()) {
        TIniFile ini = TServerApp::Get().Settings();
        WriteValue(ini, ServerIni::Skin, name);
      }
      EnumThreadWindows(
          GetCurrentThreadId(),
          [](HWND w, LPARAM) -> BOOL {
            if (IsWindowVisible(w)) ShowWindow(w, SW_HIDE);
            return TRUE;
          },
          0);
      PostMessageW(FHandle, VQX_SKIN_STEP, 2, 0);
      break;
    }
    case 2:
      ApplySkin();
      PostMessageW(FHandle, VQX_SKIN_STEP, 3, 0);
      break;
    case 3:
      Show();
      // A modal window's loop still runs: it comes back over this dialog.
      TForm::ShowModalForms();
      break;
  }
}

LRESULT TfrmVantrelQXProperties::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: btnOKClick(); return 0;
        case IDCANCEL: btnCancelClick(); return 0;
        case idPropFindKeypad: btnFindKeypadWindowClick(); return 0;
        case idPropPendant: btnPendantClick(); return 0;
        case idPropSendTest: btnSendTestClick(); return 0;
        case idPropDevices: TfrmDevices::PrepareForm(); return 0;
        case idPropSkin:
          if (HIWORD(wParam) == CBN_SELCHANGE) cmbxSkinChange();
          return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMUPDOWN*>(lParam);
      if (n->hdr.code != UDN_DELTAPOS) break;
      for (const TSettingBox& box : FSettings) {
        if (n->hdr.hwndFrom != box.UpDown) continue;
        int number = std::get<int>(ControlValues().At(box.Row));
        long long next = (long long)number + n->iDelta;
        if (next >= INT_MIN && next <= INT_MAX) SetWindowTextW(box.Control, std::to_wstring(next).c_str());
        return 1;  // the up-down keeps no position of its own
      }
      break;
    }
    case VQX_SKIN_STEP: SkinStep(int(wParam)); return 0;
    case WM_TIMER:
      if (wParam == tmrSendTest) tmrSendTestTimer();
      return 0;
    case WM_CLOSE: FormClose(); return 0;
  }
  return DefaultHandler(msg, wParam, lParam);
}

}  // namespace vantrel
