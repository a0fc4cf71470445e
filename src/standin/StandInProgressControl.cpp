#include "standin/StandInProgressControl.h"

#include <cwchar>

namespace vantrel::standin {
namespace {

const wchar_t* const UserControlClass = L"ThunderRT6UserControlDC";

void PaintStatus(HDC dc, const RECT& rc) {
  const TJobState& j = Job();
  const wchar_t* state = !j.Running ? (j.Line >= j.TotalLines ? L"Finished" : L"Idle")
                         : j.Paused ? L"Paused"
                                    : L"Running";
  wchar_t text[80];
  std::swprintf(text, 80, L"Job: part.tap   %ls", state);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  RECT r = rc;
  DrawTextW(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void PaintProgress(HDC dc, const RECT& rc) {
  const TJobState& j = Job();
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &rc, white);
  DeleteObject(white);
  // The bar: the upper half of the control.
  RECT bar = {rc.left + 4, rc.top + 4, rc.right - 4, rc.top + (rc.bottom - rc.top) / 2};
  FrameRect(dc, &bar, (HBRUSH)GetStockObject(BLACK_BRUSH));
  RECT fill = bar;
  InflateRect(&fill, -1, -1);
  fill.right = fill.left + MulDiv(fill.right - fill.left, int(j.Line), int(j.TotalLines));
  HBRUSH blue = CreateSolidBrush(RGB(0, 90, 200));
  FillRect(dc, &fill, blue);
  DeleteObject(blue);
  wchar_t text[96];
  std::swprintf(text, 96, L"Elapsed %02u:%02u:%02u   Line %u of %u", j.ElapsedSeconds / 3600,
                j.ElapsedSeconds / 60 % 60, j.ElapsedSeconds % 60, j.Line, j.TotalLines);
  RECT r = {rc.left + 4, bar.bottom + 2, rc.right - 4, rc.bottom - 2};
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

LRESULT CALLBACK UserControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    if (GetWindowLongPtrW(hwnd, GWLP_USERDATA) == LONG_PTR(TUserControlKind::Progress)) PaintProgress(dc, rc);
    else PaintStatus(dc, rc);
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

TJobState& Job() {
  static TJobState job;
  return job;
}

void RegisterUserControlClass(HINSTANCE instance) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = UserControlProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
  wc.lpszClassName = UserControlClass;
  RegisterClassW(&wc);
}

HWND CreateUserControl(HWND parent, TUserControlKind kind, int x, int y, int w, int h) {
  HWND hwnd = CreateWindowExW(0, UserControlClass, L"", WS_CHILD | WS_VISIBLE, x, y, w, h, parent, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(kind));
  return hwnd;
}

}  // namespace vantrel::standin
