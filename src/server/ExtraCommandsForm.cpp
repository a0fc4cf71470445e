#include "server/ExtraCommandsForm.h"

#include <commctrl.h>

#include "core/cds/CustomCommandsFile.h"
#include "server/AddEditCommandForm.h"
#include "server/ServerStyles.h"
#include "win32/Win32Text.h"

namespace vantrel {
namespace {

constexpr int ClientWidth = 652, ClientHeight = 408, Margin = 8;
// The grid from the left edge, the column of buttons to its right.
constexpr TColumn colGrid{0, 541}, colButtons = colGrid.Then(18, 75);
constexpr TColumn colMoveUp{colButtons.Left, 36}, colMoveDown = colMoveUp.Then(3, 36);
constexpr int ButtonHeight = 27, ButtonGap = 8;
constexpr UINT WM_RESELECT = WM_APP + 1;  // the grid lost its selection: show the current row again

enum TColumn { colButtonText, colCommand, colRequiresInput, colDefaultInput, colConfirmCommand };

const wchar_t* BoolText(bool b) { return b ? L"True" : L"False"; }

int CharWidth(HWND h) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, TForm::DefaultFont());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 7;
}

}  // namespace

TfrmExtraCommands::TfrmExtraCommands(const TFormContext& context, HWND owner, const std::string& settingsFolder)
    : TForm(context), FStore(CustomCommandsFilePath(settingsFolder), FClock) {
  static const bool commonControls = [] {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    return InitCommonControlsEx(&icc) != FALSE;
  }();
  (void)commonControls;
  CreateForm(L"TfrmExtraCommands", L"Custom commands", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
             WS_EX_DLGMODALFRAME, ClientWidth, ClientHeight, owner, true);
  if (!FHandle) throw Exception("Cannot create the Custom commands window");
  CreateControls();
  StyleChanged();
}

void TfrmExtraCommands::CreateControls() {
  // Panel1: the strip across the top with the activity warning, visible from the start.
  TRows rows(5);
  rows.Add(41);
  AddActivityWarning(rows.Cell({Margin, 257}, 41), true, idExtraCommandsWarning);
  rows.Add(ClientHeight - 51, 5);
  DBGrid1 = AddControl(WC_LISTVIEWW, L"",
                       WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                       rows.Cell(colGrid, rows.Bottom() - rows.Top()), idDBGrid1, WS_EX_CLIENTEDGE);
  FActiveControl = DBGrid1;
  ListView_SetExtendedListViewStyle(DBGrid1, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
  const int cw = CharWidth(DBGrid1);
  auto titleWidth = [&](const wchar_t* t) {
    return int(SendMessageW(DBGrid1, LVM_GETSTRINGWIDTHW, 0, LPARAM(t))) + 16;
  };
  struct {
    const wchar_t* title;
    int width;
  } cols[] = {{L"Button text", 20 * cw + 8},
              {L"Command", 15 * cw + 8},
              {L"Requires input", titleWidth(L"Requires input")},
              {L"Default input", 15 * cw + 8},
              {L"Confirm Command", titleWidth(L"Confirm Command")}};
  // Command and Default input give up width when the five columns do not fit beside each other.
  RECT client;
  GetClientRect(DBGrid1, &client);
  int total = 0;
  for (const auto& c : cols) total += c.width;
  const int spare = client.right - GetSystemMetrics(SM_CXVSCROLL) - total;
  if (spare < 0) {
    for (int i : {1, 3}) cols[i].width += spare / 2 - 1;
  }
  for (int i = 0; i < 5; ++i) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.pszText = const_cast<wchar_t*>(cols[i].title);
    c.cx = cols[i].width;
    ListView_InsertColumn(DBGrid1, i, &c);
  }
  // Panel2: the column of buttons on the right.
  const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, arrow = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  TRows buttons(rows.Top() + 12);
  buttons.Add(ButtonHeight);
  btnAdd = AddControl(L"BUTTON", L"&Add", button, buttons.Cell(colButtons, ButtonHeight), idBtnAdd);
  buttons.Add(ButtonHeight, ButtonGap);
  btnEdit = AddControl(L"BUTTON", L"&Edit", button, buttons.Cell(colButtons, ButtonHeight), idBtnEdit);
  buttons.Add(ButtonHeight, ButtonGap);
  btnDelete = AddControl(L"BUTTON", L"&Delete", button, buttons.Cell(colButtons, ButtonHeight), idBtnDelete);
  buttons.Add(28, 12);
  btnMoveUp = AddControl(L"BUTTON", L"Move up", arrow, buttons.Cell(colMoveUp, 28), idBtnMoveUp);
  btnMoveDown = AddControl(L"BUTTON", L"Move down", arrow, buttons.Cell(colMoveDown, 28), idBtnMoveDown);
  // Close near the bottom edge.
  Button1 = AddControl(L"BUTTON", L"Close", button,
                       {colButtons.Left, ClientHeight - 11 - ButtonHeight, colButtons.Width, ButtonHeight}, IDCANCEL);
}

void TfrmExtraCommands::StyleChanged() {
  // The grid paints itself: it takes the style's list colours here.
  COLORREF back = GetSysColor(COLOR_WINDOW), text = GetSysColor(COLOR_WINDOWTEXT);
  TStyleManager::ListColors(back, text);
  ListView_SetBkColor(DBGrid1, back);
  ListView_SetTextBkColor(DBGrid1, back);
  ListView_SetTextColor(DBGrid1, text);
}

template <typename F>
void TfrmExtraCommands::Guarded(F work) {
  try {
    work();
  } catch (const std::exception& e) {
    if (Context().OnError) Context().OnError(e);
  }
}

void TfrmExtraCommands::FormCreate() { LoadCommands(); }

void TfrmExtraCommands::LoadCommands() {
  Guarded([&] {
    FStore.LoadCommands();
    FStore.AddDefaultCommands();
  });
  RefreshGrid();
}

void TfrmExtraCommands::RefreshGrid() {
  FFilling = true;
  SendMessageW(DBGrid1, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(DBGrid1);
  for (int i = 0; i < FStore.RecordCount(); ++i) {
    const TCustomCommand& r = FStore.Row(i);
    std::wstring texts[5] = {ToWide(r.ButtonText), ToWide(r.Command), BoolText(r.RequiresInput), ToWide(r.DefaultInput),
                             BoolText(r.ConfirmCommand)};
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = i;
    item.pszText = texts[0].data();
    item.lParam = r.ID;
    ListView_InsertItem(DBGrid1, &item);
    for (int c = 1; c < 5; ++c) ListView_SetItemText(DBGrid1, i, c, texts[c].data());
  }
  if (FStore.CurrentIndex() >= 0) {
    ListView_SetItemState(DBGrid1, FStore.CurrentIndex(), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(DBGrid1, FStore.CurrentIndex(), FALSE);
  }
  SendMessageW(DBGrid1, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(DBGrid1, nullptr, TRUE);
  FFilling = false;
  dtsrcCommandsDataChange();
}

void TfrmExtraCommands::dtsrcCommandsDataChange() {
  EnableWindow(btnEdit, FStore.CanEdit());
  EnableWindow(btnDelete, FStore.CanDelete());
  EnableWindow(btnMoveUp, FStore.CanMoveUp());
  EnableWindow(btnMoveDown, FStore.CanMoveDown());
  // A disabled button must not keep the keyboard focus.
  HWND focus = GetFocus();
  if (focus && !IsWindowEnabled(focus) && GetParent(focus) == FHandle) SetFocus(DBGrid1);
}

void TfrmExtraCommands::btnAddClick() {
  TCommandData data;
  if (!TfrmAddEditCommand::PrepareForm(Context(), FHandle, data)) return;
  Guarded([&] { FStore.AddCommand(data); });
  RefreshGrid();
}

void TfrmExtraCommands::EditCurrentCommand() {
  if (FStore.RecordCount() == 0) return;
  TCommandData data = FStore.CurrentCommandData();
  if (!TfrmAddEditCommand::PrepareForm(Context(), FHandle, data)) return;
  Guarded([&] { FStore.EditCurrentCommand(data); });
  RefreshGrid();
}

void TfrmExtraCommands::btnDeleteClick() {
  if (FStore.RecordCount() == 0) return;
  if (MessageBoxW(FHandle, L"Delete this item?", L"Confirm", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  Guarded([&] { FStore.DeleteCurrentCommand(); });
  RefreshGrid();
}

void TfrmExtraCommands::MoveCurrentCommand(bool down) {
  bool moved = false;
  Guarded([&] { moved = FStore.MoveCurrentCommand(down); });
  if (moved || FStore.RecordCount() > 0) RefreshGrid();
}

void TfrmExtraCommands::DBGrid1DblClick() {
  if (FStore.RecordCount() > 0) EditCurrentCommand();
}

void TfrmExtraCommands::DBGrid1ItemChanged(const NMLISTVIEW& n) {
  if (FFilling || !(n.uChanged & LVIF_STATE)) return;
  if ((n.uNewState & LVIS_SELECTED) && !(n.uOldState & LVIS_SELECTED) && n.iItem >= 0) {
    FStore.SetCurrentIndex(n.iItem);
    dtsrcCommandsDataChange();
  } else if (!(n.uNewState & LVIS_SELECTED) && (n.uOldState & LVIS_SELECTED)) {
    PostMessageW(FHandle, WM_RESELECT, 0, 0);
  }
}

void TfrmExtraCommands::DrawArrowButton(const DRAWITEMSTRUCT& d) {
  UINT state = (d.CtlID == idBtnMoveUp ? DFCS_SCROLLUP : DFCS_SCROLLDOWN);
  if (d.itemState & ODS_SELECTED) state |= DFCS_PUSHED;
  if (d.itemState & ODS_DISABLED) state |= DFCS_INACTIVE;
  RECT r = d.rcItem;
  DrawFrameControl(d.hDC, &r, DFC_SCROLL, state);
  if (d.itemState & ODS_FOCUS) {
    InflateRect(&r, -3, -3);
    DrawFocusRect(d.hDC, &r);
  }
}

LRESULT TfrmExtraCommands::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (HIWORD(wp) != BN_CLICKED && LOWORD(wp) != IDCANCEL) break;
      switch (LOWORD(wp)) {
        case idBtnAdd: btnAddClick(); return 0;
        case idBtnEdit: EditCurrentCommand(); return 0;
        case idBtnDelete: btnDeleteClick(); return 0;
        case idBtnMoveUp: MoveCurrentCommand(false); return 0;
        case idBtnMoveDown: MoveCurrentCommand(true); return 0;
        case IDCANCEL: SetModalResult(IDCANCEL); return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* h = reinterpret_cast<NMHDR*>(lp);
      if (h->idFrom != UINT_PTR(idDBGrid1)) break;
      if (h->code == NM_DBLCLK) DBGrid1DblClick();
      else if (h->code == LVN_ITEMCHANGED) DBGrid1ItemChanged(*reinterpret_cast<NMLISTVIEW*>(lp));
      return 0;
    }
    case WM_RESELECT:
      if (ListView_GetSelectedCount(DBGrid1) == 0 && FStore.CurrentIndex() >= 0) {
        FFilling = true;
        ListView_SetItemState(DBGrid1, FStore.CurrentIndex(), LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        FFilling = false;
      }
      return 0;
    case WM_DRAWITEM: DrawArrowButton(*reinterpret_cast<DRAWITEMSTRUCT*>(lp)); return TRUE;
  }
  return DefaultHandler(msg, wp, lp);
}

TfrmExtraCommands* TfrmExtraCommands::FOpen = nullptr;

void TfrmExtraCommands::PrepareForm(const TFormContext& context, HWND owner, const std::string& settingsFolder) {
  if (FOpen) {
    ShowModalForms();
    return;
  }
  TfrmExtraCommands form(context, owner, settingsFolder);
  FOpen = &form;
  struct TClosed {
    ~TClosed() { FOpen = nullptr; }
  } closed;
  form.FormCreate();
  form.ShowModal();
}

}  // namespace vantrel
