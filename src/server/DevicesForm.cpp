#include "server/DevicesForm.h"

#include "core/base/Exceptions.h"
#include "server/ServerApp.h"
#include "server/ServerPlatform.h"
#include "server/ServerStyles.h"
#include "win32/Win32Text.h"

namespace vantrel {
namespace {

constexpr UINT_PTR tmrRefreshId = 1;  // "last seen" moves on while the window is open
constexpr int ClientWidth = 700, ClientHeight = 300, Margin = 8;
// The list with the column of buttons to its right.
constexpr TColumn colList{Margin, 600}, colButtons = colList.Then(Margin, 76);
constexpr int ButtonHeight = 27, ButtonGap = 8;

}  // namespace

TfrmDevices* TfrmDevices::FInstance = nullptr;

void TfrmDevices::PrepareForm() {
  if (!FInstance) {
    auto* form = new TfrmDevices(TServerApp::Get().FormContext());
    FInstance = form;
    try {
      form->CreateControls(TServerApp::Get().MainWindow());
      form->RefreshList();
    } catch (...) {
      FInstance = nullptr;
      delete form;
      throw;
    }
  }
  FInstance->Show();
  SetFocus(FInstance->lvDevices);
}

void TfrmDevices::CreateControls(HWND owner) {
  static const bool commonControls = [] {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    return InitCommonControlsEx(&icc) != FALSE;
  }();
  (void)commonControls;
  CreateForm(L"TfrmDevices", L"Devices", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, WS_EX_DLGMODALFRAME,
             ClientWidth, ClientHeight, owner, true);
  if (!FHandle) throw Exception("Cannot create the Devices window");
  TRows rows(4);
  rows.Add(36);
  AddActivityWarning(rows.Cell({Margin, 420}, 36));
  rows.Add(ClientHeight - Margin - 46, 6);
  lvDevices = AddControl(
      WC_LISTVIEWW, L"",
      WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | LVS_EDITLABELS,
      rows.Cell(colList, rows.Bottom() - rows.Top()), idDevicesList, WS_EX_CLIENTEDGE);
  FActiveControl = lvDevices;
  ListView_SetExtendedListViewStyle(lvDevices, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
  const struct {
    const wchar_t* title;
    int width;
  } cols[] = {{L"Name", 150}, {L"Last address", 96}, {L"Approved on", 136}, {L"Last seen", 136}, {L"Jog key", 56}};
  for (int i = 0; i < 5; ++i) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.pszText = const_cast<wchar_t*>(cols[i].title);
    c.cx = cols[i].width;
    ListView_InsertColumn(lvDevices, i, &c);
  }
  const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  // The buttons from the list's top; Close level with the list's bottom.
  TRows buttons(rows.Top());
  buttons.Add(ButtonHeight);
  btnRename = AddControl(L"BUTTON", L"&Rename", button, buttons.Cell(colButtons, ButtonHeight), idDevicesRename);
  buttons.Add(ButtonHeight, ButtonGap);
  btnRevoke = AddControl(L"BUTTON", L"Re&voke", button, buttons.Cell(colButtons, ButtonHeight), idDevicesRevoke);
  buttons.Add(ButtonHeight, ButtonGap);
  btnRevokeAll =
      AddControl(L"BUTTON", L"Revoke &all", button, buttons.Cell(colButtons, ButtonHeight), idDevicesRevokeAll);
  btnClose = AddControl(L"BUTTON", L"Close", button,
                        {colButtons.Left, rows.Bottom() - ButtonHeight, colButtons.Width, ButtonHeight}, IDCANCEL);
  StyleChanged();
  SetTimer(FHandle, tmrRefreshId, 1000, nullptr);
}

void TfrmDevices::StyleChanged() {
  // The list paints itself: it takes the style's list colours here.
  COLORREF back = GetSysColor(COLOR_WINDOW), text = GetSysColor(COLOR_WINDOWTEXT);
  TStyleManager::ListColors(back, text);
  ListView_SetBkColor(lvDevices, back);
  ListView_SetTextBkColor(lvDevices, back);
  ListView_SetTextColor(lvDevices, text);
}

template <typename F>
void TfrmDevices::Guarded(F work) {
  try {
    work();
  } catch (const std::exception& e) {
    if (Context().OnError) Context().OnError(e);
  }
}

void TfrmDevices::RefreshList() {
  // A name being edited keeps its row: the next refresh comes after the edit.
  if (ListView_GetEditControl(lvDevices)) return;
  std::vector<TDeviceFacts> devices;
  Guarded([&] { devices = TServerPlatform::Get().Core().DeviceList(); });
  const std::string selected = SelectedId();
  SendMessageW(lvDevices, WM_SETREDRAW, FALSE, 0);
  // Rows are rewritten in place: a refresh every second must not flicker nor move the selection.
  while (ListView_GetItemCount(lvDevices) > int(devices.size()))
    ListView_DeleteItem(lvDevices, ListView_GetItemCount(lvDevices) - 1);
  FIds.clear();
  int selectRow = -1;
  for (int i = 0; i < int(devices.size()); ++i) {
    const TDeviceFacts& d = devices[i];
    std::wstring texts[5] = {ToWide(d.Name.empty() ? d.Id : d.Name), ToWide(d.LastAddress), ToWide(d.ApprovedOn),
                             ToWide(d.LastSeen), d.HoldsJogKey ? L"Yes" : L"No"};
    if (i >= ListView_GetItemCount(lvDevices)) {
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.pszText = texts[0].data();
      ListView_InsertItem(lvDevices, &item);
    }
    for (int c = 0; c < 5; ++c) {
      wchar_t shown[512] = L"";
      ListView_GetItemText(lvDevices, i, c, shown, 512);
      if (texts[c] != shown) ListView_SetItemText(lvDevices, i, c, texts[c].data());
    }
    FIds.push_back(d.Id);
    if (d.Id == selected) selectRow = i;
  }
  if (selectRow < 0 && !FIds.empty()) selectRow = 0;
  if (selectRow >= 0)
    ListView_SetItemState(lvDevices, selectRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SendMessageW(lvDevices, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(lvDevices, nullptr, FALSE);
  UpdateButtons();
}

void TfrmDevices::UpdateButtons() {
  const bool any = !FIds.empty();
  EnableWindow(btnRename, any);
  EnableWindow(btnRevoke, any);
  EnableWindow(btnRevokeAll, any);
  // A disabled button must not keep the keyboard focus.
  HWND focus = GetFocus();
  if (focus && !IsWindowEnabled(focus) && GetParent(focus) == FHandle) SetFocus(lvDevices);
}

std::string TfrmDevices::SelectedId() const {
  int row = ListView_GetNextItem(lvDevices, -1, LVNI_SELECTED);
  return row >= 0 && row < int(FIds.size()) ? FIds[row] : std::string();
}

void TfrmDevices::btnRenameClick() {
  int row = ListView_GetNextItem(lvDevices, -1, LVNI_SELECTED);
  if (row < 0) return;
  SetFocus(lvDevices);
  ListView_EditLabel(lvDevices, row);
}

void TfrmDevices::lvDevicesEndLabelEdit(const NMLVDISPINFOW& d) {
  // No text: the edit was cancelled (Escape).
  if (!d.item.pszText || d.item.iItem < 0 || d.item.iItem >= int(FIds.size())) return;
  const std::string id = FIds[d.item.iItem], name = FromWide(d.item.pszText);
  // The list shows the name the core keeps once the edit box is gone.
  PostMessageW(FHandle, VQX_DEVICES_CHANGED, 0, 0);
  Guarded([&] { TServerPlatform::Get().Core().RenameDevice(id, name); });
}

void TfrmDevices::btnRevokeClick() {
  const int row = ListView_GetNextItem(lvDevices, -1, LVNI_SELECTED);
  if (row < 0 || row >= int(FIds.size())) return;
  const std::string id = FIds[row];
  wchar_t name[512] = L"";
  ListView_GetItemText(lvDevices, row, 0, name, 512);
  std::wstring text = L"Revoke the approval of \"" + std::wstring(name) +
                      L"\"?\r\n\r\nThe device can no longer control this machine until the operator approves it again.";
  if (MessageBoxW(FHandle, text.c_str(), L"Confirm", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  Guarded([&] { TServerPlatform::Get().Core().RevokeDevice(id); });
  RefreshList();
}

void TfrmDevices::btnRevokeAllClick() {
  if (FIds.empty()) return;
  std::wstring text = L"Revoke the approval of all " + std::to_wstring(FIds.size()) +
                      L" devices?\r\n\r\nNone of them can control this machine until the operator approves it again.";
  if (MessageBoxW(FHandle, text.c_str(), L"Confirm", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  Guarded([&] { TServerPlatform::Get().Core().RevokeAllDevices(); });
  RefreshList();
}

void TfrmDevices::FormClose() {
  KillTimer(FHandle, tmrRefreshId);
  // The window destroys itself; nothing may touch it after this.
  FInstance = nullptr;
  delete this;
}

LRESULT TfrmDevices::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (HIWORD(wp) != BN_CLICKED && LOWORD(wp) != IDCANCEL) break;
      switch (LOWORD(wp)) {
        case idDevicesRename: btnRenameClick(); return 0;
        case idDevicesRevoke: btnRevokeClick(); return 0;
        case idDevicesRevokeAll: btnRevokeAllClick(); return 0;
        case IDCANCEL: Close(); return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* h = reinterpret_cast<NMHDR*>(lp);
      if (h->idFrom != UINT_PTR(idDevicesList)) break;
      if (h->code == LVN_BEGINLABELEDITW) return FALSE;  // names may be edited
      if (h->code == LVN_ENDLABELEDITW) {
        lvDevicesEndLabelEdit(*reinterpret_cast<NMLVDISPINFOW*>(lp));
        return FALSE;  // the refresh that follows shows the name the core keeps
      }
      if (h->code == NM_DBLCLK) btnRenameClick();
      return 0;
    }
    case VQX_DEVICES_CHANGED: RefreshList(); return 0;
    case WM_TIMER:
      if (wp == tmrRefreshId) RefreshList();
      return 0;
    case WM_CLOSE: FormClose(); return 0;
  }
  return DefaultHandler(msg, wp, lp);
}

}  // namespace vantrel
