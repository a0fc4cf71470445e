#include "server/FindWindowForm.h"

#include <commctrl.h>

#include <vector>

#include "win32/Win32Text.h"

namespace vantrel {
namespace {
constexpr UINT_PTR tmrFindWindowId = 1;
constexpr UINT tmrFindWindowInterval = 50;
constexpr int ClientWidth = 200;
constexpr int ClientHeight = 142;
constexpr int ImageSize = 32;

HWND H(TWindowHandle w) { return reinterpret_cast<HWND>(w); }
TWindowHandle W(HWND h) { return reinterpret_cast<TWindowHandle>(h); }

std::string TextOf(HWND h) {
  wchar_t buf[FinderMaxText + 1] = {};
  GetWindowTextW(h, buf, int(FinderMaxText) + 1);
  return FromWide(buf);
}

// A 32 x 32 monochrome cursor: a ring with a cross-hair, black with a white rim, hot spot in the
// centre.
HCURSOR MakeFindWindowCursor() {
  constexpr int N = 32;
  std::vector<BYTE> andMask(N * N / 8, 0xFF), xorMask(N * N / 8, 0x00);
  auto set = [&](int x, int y, bool white) {
    if (x < 0 || y < 0 || x >= N || y >= N) return;
    int i = y * (N / 8) + x / 8;
    BYTE bit = BYTE(0x80 >> (x % 8));
    andMask[i] &= BYTE(~bit);
    if (white) xorMask[i] |= bit;
    else xorMask[i] &= BYTE(~bit);
  };
  auto shape = [&](bool white, int grow) {
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) {
        int dx = x - 16, dy = y - 16, d2 = dx * dx + dy * dy;
        bool ring = d2 >= (9 - grow) * (9 - grow) && d2 <= (11 + grow) * (11 + grow);
        bool cross =
            (std::abs(dx) <= grow && std::abs(dy) <= 14 + grow) || (std::abs(dy) <= grow && std::abs(dx) <= 14 + grow);
        if (ring || cross) set(x, y, white);
      }
  };
  shape(true, 1);   // white rim
  shape(false, 0);  // black shape
  return CreateCursor(GetModuleHandleW(nullptr), 16, 16, N, N, andMask.data(), xorMask.data());
}

}  // namespace

HCURSOR FindWindowCursor() {
  static HCURSOR cursor = MakeFindWindowCursor();
  return cursor;
}

RECT TfrmFindWindow::Image1Rect() {
  int left = (ClientWidth - ImageSize) / 2;
  return RECT{left, 52, left + ImageSize, 52 + ImageSize};
}

TfrmFindWindow::TfrmFindWindow(const TFormContext& context, HWND owner) : TForm(context) {
  CreateForm(L"TfrmFindWindow", L"Find KeyPad", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME | WS_EX_TOPMOST,
             ClientWidth, ClientHeight, owner, true);
  constexpr TColumn colWhole{8, ClientWidth - 16};
  TRows rows(4);
  rows.Add(33);
  Label1 = AddControl(L"STATIC", L"Drag the bullseye to the KeyPad Window", WS_VISIBLE | SS_CENTER,
                      rows.Cell(colWhole, 33), 0);
  rows.Add(2, 5);
  Bevel1 = AddControl(L"STATIC", L"", WS_VISIBLE | SS_ETCHEDHORZ, rows.Cell(colWhole, 2), 0);
  StatusBar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | CCS_BOTTOM, 0, 0, 0, 0, FHandle,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(StatusBar, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
  FormCreate();
}

TfrmFindWindow::~TfrmFindWindow() {
  if (FHandle) KillTimer(FHandle, tmrFindWindowId);
}

void TfrmFindWindow::FormCreate() { FFinder = std::make_unique<TWindowFinder>(*this, W(FHandle)); }

void TfrmFindWindow::Image1MouseDown() {
  SetCapture(FHandle);  // the release is seen wherever the pointer is
  FFinder->MouseDown();
}

void TfrmFindWindow::Image1MouseUp() {
  if (!FFinder->Dragging()) return;
  if (GetCapture() == FHandle) ReleaseCapture();
  if (FFinder->MouseUp()) SetModalResult(IDYES);
}

void TfrmFindWindow::tmrFindWindowTimer() { FFinder->Tick(); }

void TfrmFindWindow::FormKeyDown(WPARAM key) {
  if (key != VK_ESCAPE || !FFinder->Dragging()) return;
  FFinder->Escape();
  if (GetCapture() == FHandle) ReleaseCapture();
}

TWindowHandle TfrmFindWindow::WindowAtPointer() {
  POINT p;
  if (!GetCursorPos(&p)) return 0;
  return W(WindowFromPoint(p));
}

TWindowHandle TfrmFindWindow::Parent(TWindowHandle w) { return W(GetParent(H(w))); }

bool TfrmFindWindow::IsChild(TWindowHandle parent, TWindowHandle child) { return ::IsChild(H(parent), H(child)); }

void TfrmFindWindow::InvertFrame(TWindowHandle w) {
  HWND h = H(w);
  RECT r;
  if (!IsWindow(h) || !GetWindowRect(h, &r)) return;  // closed meanwhile: not drawn on again
  HDC dc = GetWindowDC(h);
  if (!dc) return;
  for (const TRect& bar : FrameBars(r.right - r.left, r.bottom - r.top))
    if (bar.Width() > 0 && bar.Height() > 0) PatBlt(dc, bar.Left, bar.Top, bar.Width(), bar.Height(), DSTINVERT);
  ReleaseDC(h, dc);
}

std::string TfrmFindWindow::Title(TWindowHandle w) { return TextOf(H(w)); }

std::string TfrmFindWindow::ClassName(TWindowHandle w) {
  wchar_t buf[FinderMaxText + 1] = {};
  GetClassNameW(H(w), buf, int(FinderMaxText) + 1);
  return FromWide(buf);
}

void TfrmFindWindow::SetStatusText(const std::string& text) {
  SendMessageW(StatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(ToWide(text).c_str()));
}

void TfrmFindWindow::ShowFinderCursor() { PreviousCursor = SetCursor(FindWindowCursor()); }

void TfrmFindWindow::RestorePreviousCursor() { SetCursor(PreviousCursor); }

void TfrmFindWindow::StartTimer() { SetTimer(FHandle, tmrFindWindowId, tmrFindWindowInterval, nullptr); }

void TfrmFindWindow::StopTimer() { KillTimer(FHandle, tmrFindWindowId); }

TPromptAnswer TfrmFindWindow::Ask(const std::string& text) {
  int r = MessageBoxW(FHandle, ToWide(text).c_str(), L"Confirm", MB_YESNOCANCEL | MB_ICONQUESTION | MB_TOPMOST);
  return r == IDYES ? TPromptAnswer::Yes : r == IDNO ? TPromptAnswer::No : TPromptAnswer::Cancel;
}

void TfrmFindWindow::ShowMessage(const std::string& text) {
  MessageBoxW(FHandle, ToWide(text).c_str(), L"Find KeyPad", MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

void TfrmFindWindow::PaintBullseye(HDC dc) {
  RECT r = Image1Rect();
  HBRUSH red = CreateSolidBrush(RGB(0xC8, 0x10, 0x10));
  HBRUSH white = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, red);
  for (int ring = 0; ring < 5; ++ring) {
    SelectObject(dc, ring % 2 ? white : red);
    int in = ring * 3;
    Ellipse(dc, r.left + in, r.top + in, r.right - in + 1, r.bottom - in + 1);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(red);
  DeleteObject(white);
}

LRESULT TfrmFindWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
      RECT r = Image1Rect();
      if (PtInRect(&r, p)) Image1MouseDown();
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: Image1MouseUp(); return 0;
    case WM_TIMER:
      if (wParam == tmrFindWindowId) tmrFindWindowTimer();
      return 0;
    case WM_KEYDOWN: FormKeyDown(wParam); return 0;
    case WM_COMMAND:
      // Escape arrives as IDCANCEL through the dialog keyboard handling.
      if (LOWORD(wParam) == IDCANCEL) FormKeyDown(VK_ESCAPE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(FHandle, &ps);
      PaintBullseye(dc);
      EndPaint(FHandle, &ps);
      return 0;
    }
    case WM_CLOSE:
      if (FFinder && FFinder->Dragging()) FFinder->Escape();
      break;
  }
  return DefaultHandler(msg, wParam, lParam);
}

}  // namespace vantrel
