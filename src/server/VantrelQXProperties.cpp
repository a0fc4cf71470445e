#include "server/VantrelQXProperties.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <climits>
#include <mutex>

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

namespace {
constexpr int ClientWidth = 367;
constexpr int ClientHeight = 448;
constexpr UINT_PTR tmrSendTest = 1;
constexpr int AddressLineHeight = 15;
constexpr int AddressRoom = 3 * AddressLineHeight;  // lines that fit before the dialog grows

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

TfrmVantrelQXProperties::TfrmVantrelQXProperties(const TFormContext& context) : TTrayWindow(context) {
  CreateControls(TServerApp::Get().MainWindow());
  FormCreate();
  FActiveControl = btnOK;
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
  int extra = std::max(0, addressHeight - AddressRoom);

  CreateForm(L"TfrmVantrelQXProperties", L"Vantrel QX Server Properties", WS_POPUP | WS_CAPTION | WS_SYSMENU,
             WS_EX_DLGMODALFRAME, ClientWidth, ClientHeight + extra, owner, true);
  AddActivityWarning(8, 4, 351, 36);  // two lines in this narrow dialog

  // The frames' captions are labels of their own above the frame, so they take the style's colours.
  AddControl(L"STATIC", L"Settings", WS_VISIBLE, 10, 44, 200, 16, 0);
  GroupBox1 = AddControl(L"BUTTON", L"", WS_VISIBLE | BS_GROUPBOX, 8, 58, 351, 160, 0);
  AddControl(L"STATIC", L"Port:", WS_VISIBLE, 20, 75, 50, 16, 0);
  edtPort = AddControl(L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, 80, 72, 80, 22, idPropPort,
                       WS_EX_CLIENTEDGE);
  // The arrows step the number in the box themselves (UDN_DELTAPOS): the port has no bounds.
  udPort = AddControl(UPDOWN_CLASSW, L"", WS_VISIBLE | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 0, 0, 0);
  SendMessageW(udPort, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edtPort), 0);
  SendMessageW(udPort, UDM_SETRANGE32, 0, 100);  // only the direction of the arrows matters
  chckbxStartWithWindows =
      AddCheckBox(L"Start with Windows", WS_VISIBLE | WS_TABSTOP | WS_GROUP, 20, 102, 220, 20, idPropStartWithWindows);
  chckbxSwapXY = AddCheckBox(L"Swap X and Y Axes", WS_VISIBLE | WS_TABSTOP, 20, 124, 220, 20, idPropSwapXY);
  chckbxBroadcastJobProgress =
      AddCheckBox(L"Broadcast job progress", WS_VISIBLE | WS_TABSTOP, 20, 146, 220, 20, idPropBroadcast);
  btnDevices = AddControl(L"BUTTON", L"Devices\u2026", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 262, 72, 85,
                          26, idPropDevices);
  AddControl(L"STATIC", L"Skin:", WS_VISIBLE, 20, 181, 50, 16, 0);
  cmbxSkin = AddControl(L"COMBOBOX", L"", WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT,
                        80, 177, 150, 320, idPropSkin);
  Label5 =
      AddControl(L"STATIC", L"Note: other windows may be closed when changing skin.", WS_VISIBLE, 240, 156, 112, 58, 0);

  AddControl(L"STATIC", L"Information", WS_VISIBLE, 10, 224, 200, 16, 0);
  GroupBox2 = AddControl(L"BUTTON", L"", WS_VISIBLE | BS_GROUPBOX, 8, 238, 351, 122 + extra, 0);
  Label3 = AddControl(L"STATIC", L"The IP address of this computer must be entered on your mobile device.", WS_VISIBLE,
                      20, 250, 327, 32, 0);
  SendMessageW(Label3, WM_SETFONT, reinterpret_cast<WPARAM>(BoldFont()), FALSE);
  Label1 = AddControl(L"STATIC", L"IP address(es) on this computer:", WS_VISIBLE, 20, 284, 327, 16, 0);
  lblIPAddress =
      AddControl(L"STATIC", addressText, WS_VISIBLE | SS_NOPREFIX, 20, 302, 327, addressHeight, idPropAddresses);

  int jobsTop = 366 + extra;
  AddControl(L"STATIC", L"Job events URL:", WS_VISIBLE, 8, jobsTop + 4, 90, 16, 0);
  edtJobEventsURL = AddControl(L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, 100, jobsTop, 180, 22,
                               idPropJobEventsURL, WS_EX_CLIENTEDGE);
  btnSendTest = AddControl(L"BUTTON", L"Send test", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 284,
                           jobsTop - 2, 75, 26, idPropSendTest);
  lblSendTestOutcome =
      AddControl(L"STATIC", L"", WS_VISIBLE | SS_NOPREFIX, 100, jobsTop + 26, 259, 16, idPropSendTestOutcome);

  int buttonsTop = 414 + extra;
  btnFindKeypadWindow = AddControl(L"BUTTON", L"Find Keypad Window", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON,
                                   8, buttonsTop, 130, 26, idPropFindKeypad);
  btnPendant = AddControl(L"BUTTON", L"Pendant\u2026", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 142, buttonsTop, 50, 26,
                          idPropPendant);
  btnOK = AddControl(L"BUTTON", L"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 196, buttonsTop, 75, 26, IDOK);
  btnCancel =
      AddControl(L"BUTTON", L"Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 284, buttonsTop, 75, 26, IDCANCEL);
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
  TPropertiesValues v = vantrel::LoadProperties(TServerApp::Get().Settings());
  FLoadedPort = v.Port;
  SetWindowTextW(edtPort, std::to_wstring(v.Port).c_str());
  SetChecked(chckbxStartWithWindows, v.StartWithWindows);
  SetChecked(chckbxBroadcastJobProgress, v.BroadcastProgress);
  SetChecked(chckbxSwapXY, v.SwapXY);
  SetWindowTextW(edtJobEventsURL, ToWide(v.JobEventsURL).c_str());
}

TPropertiesValues TfrmVantrelQXProperties::ControlValues() const {
  TPropertiesValues v;
  // Text that is not a whole number (an emptied box) keeps the port the dialog opened with.
  if (!TryStrToInt(FromWide(WindowTextOf(edtPort)), v.Port)) v.Port = FLoadedPort;
  v.StartWithWindows = Checked(chckbxStartWithWindows);
  v.SwapXY = Checked(chckbxSwapXY);
  v.BroadcastProgress = Checked(chckbxBroadcastJobProgress);
  v.JobEventsURL = FromWide(WindowTextOf(edtJobEventsURL));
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
  vantrel::ApplyPort(ControlValues().Port, main->Hosting(), [main] {
    main->RecreateHosting();
    return main->Hosting();
  });
}

void TfrmVantrelQXProperties::SaveKeyPadInfo(const std::string& className, const std::string& windowText) {
  TIniFile ini = TServerApp::Get().Settings();
  vantrel::SaveKeyPadInfo(ini, TServerApp::Get().Running(), className, windowText, Checked(chckbxStartWithWindows),
                          [this](bool on) { SetStartWithWindows(on); });
}

void TfrmVantrelQXProperties::btnOKClick() {
  SaveProperties();
  ApplyPort();  // an error leaves the dialog open; the handler reports it
  Close();
}

void TfrmVantrelQXProperties::btnCancelClick() { Close(); }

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
  const std::string url = Trim(FromWide(WindowTextOf(edtJobEventsURL)));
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
      if (n->hdr.hwndFrom == udPort && n->hdr.code == UDN_DELTAPOS) {
        int port = ControlValues().Port;
        long long next = (long long)port + n->iDelta;
        if (next >= INT_MIN && next <= INT_MAX) SetWindowTextW(edtPort, std::to_wstring(next).c_str());
        return 1;  // the up-down keeps no position of its own
      }
      break;
    }
    case VQX_SKIN_STEP: SkinStep(int(wParam)); return 0;
    case WM_TIMER:
      if (wParam == tmrSendTest) tmrSendTestTimer();
      return 0;
  }
  return DefaultHandler(msg, wParam, lParam);
}

}  // namespace vantrel
