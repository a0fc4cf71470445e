#include "monitor/win32/AniIndicator.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {
constexpr int kDots = 12;
constexpr UINT kStepMs = 80;
constexpr UINT_PTR kTimer = 1;
const wchar_t* const kClass = L"TAniIndicator";
}  // namespace

TAniIndicator::TAniIndicator(HWND parent, int id) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_WAIT);
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
    registered = true;
  }
  FHandle = CreateWindowExW(0, kClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 1, 1, parent,
                            reinterpret_cast<HMENU>(INT_PTR(id)), instance, nullptr);
  SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void TAniIndicator::Dot(int i, int& x, int& y, int& r) const {
  const double a = i * 2 * 3.14159265358979323846 / kDots;
  const double ring = FSize * 0.35;
  r = std::max(2, int(FSize * 0.06 + 0.5));
  x = int(FSize / 2.0 + ring * std::cos(a) + 0.5);
  y = int(FSize / 2.0 + ring * std::sin(a) + 0.5);
}

void TAniIndicator::SetBounds(int x, int y, int size) {
  FSize = size;
  SetWindowPos(FHandle, HWND_TOP, x, y, size, size, SWP_NOACTIVATE);
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  for (int i = 0; i < kDots; ++i) {
    int cx, cy, r;
    Dot(i, cx, cy, r);
    HRGN dot = CreateEllipticRgn(cx - r, cy - r, cx + r + 1, cy + r + 1);
    CombineRgn(shape, shape, dot, RGN_OR);
    DeleteObject(dot);
  }
  SetWindowRgn(FHandle, shape, TRUE);  // the window owns the region from here on
}

void TAniIndicator::SetVisible(bool visible) {
  if (visible) {
    SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SetTimer(FHandle, kTimer, kStepMs, nullptr);
  } else {
    KillTimer(FHandle, kTimer);
    ShowWindow(FHandle, SW_HIDE);
  }
}

void TAniIndicator::Paint(HDC dc) {
  for (int i = 0; i < kDots; ++i) {
    int cx, cy, r;
    Dot(i, cx, cy, r);
    // The leading dot is darkest; the ones behind it fade towards light grey.
    const double shade = ((i - FStep + kDots) % kDots) / double(kDots - 1);
    const BYTE v = BYTE(0xD8 - shade * (0xD8 - 0x30));
    HBRUSH b = CreateSolidBrush(RGB(v, v, v));
    HGDIOBJ old = SelectObject(dc, b);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, cx - r, cy - r, cx + r + 2, cy + r + 2);
    SelectObject(dc, oldPen);
    SelectObject(dc, old);
    DeleteObject(b);
  }
}

LRESULT CALLBACK TAniIndicator::WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TAniIndicator*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  switch (msg) {
    case WM_TIMER:
      if (self) {
        self->FStep = (self->FStep + 1) % kDots;
        InvalidateRect(wnd, nullptr, FALSE);
      }
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      if (self) self->Paint(dc);
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      KillTimer(wnd, kTimer);
      SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
      delete self;
      return 0;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

}  // namespace vantrel
