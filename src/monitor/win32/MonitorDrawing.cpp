#include "monitor/win32/MonitorDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel {

namespace {

// Functions of newer Windows versions, looked up at run time so the program starts on Windows 7.
template <typename F>
F UserProc(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

UINT WindowDpi(HWND wnd) {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = UserProc<TGetDpiForWindow>("GetDpiForWindow");
  if (getDpiForWindow && wnd) {
    if (UINT dpi = getDpiForWindow(wnd)) return dpi;
  }
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? UINT(dpi) : 96;
}

RECT WindowRectForClient(int w, int h, DWORD style, DWORD exStyle, UINT dpi) {
  using TAdjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = UserProc<TAdjust>("AdjustWindowRectExForDpi");
  RECT r{0, 0, w, h};
  if (adjustForDpi) adjustForDpi(&r, style, FALSE, exStyle, dpi);
  else AdjustWindowRectEx(&r, style, FALSE, exStyle);
  return r;
}

HFONT MakeMessageFont(UINT dpi, int px, int weight) {
  using TSpiForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto spiForDpi = UserProc<TSpiForDpi>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  LOGFONTW lf{};
  bool ok = spiForDpi ? spiForDpi(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0, dpi)
                      : SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  if (ok) {
    lf = m.lfMessageFont;
    if (!spiForDpi) lf.lfHeight = MulDiv(lf.lfHeight, int(dpi), 96);
  } else {
    lstrcpyW(lf.lfFaceName, L"Tahoma");
    lf.lfHeight = -Scale(12, dpi);
  }
  if (px > 0) lf.lfHeight = -Scale(px, dpi);
  lf.lfWeight = weight;
  lf.lfQuality = CLEARTYPE_QUALITY;
  return CreateFontIndirectW(&lf);
}

void DrawGear(HDC dc, const RECT& rect, COLORREF ground, COLORREF colour) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  constexpr int k = 4;  // supersampling factor
  HDC big = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, w * k, h * k);
  HGDIOBJ oldBmp = SelectObject(big, bmp);
  RECT all{0, 0, w * k, h * k};
  HBRUSH groundBrush = CreateSolidBrush(ground), fillBrush = CreateSolidBrush(colour);
  FillRect(big, &all, groundBrush);

  const double side = (std::min(w, h) - 4.0) * k;
  const double cx = w * k / 2.0, cy = h * k / 2.0;
  const double outer = side / 2.0, inner = outer * 0.72, hole = outer * 0.32;
  constexpr int teeth = 8;
  std::vector<POINT> pts;
  for (int i = 0; i < teeth * 4; ++i) {
    // Each tooth: two points on the outer radius, two on the inner one.
    const double a = (i / double(teeth * 4)) * 2 * 3.14159265358979323846;
    const double r = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
    pts.push_back({LONG(std::lround(cx + r * std::cos(a))), LONG(std::lround(cy + r * std::sin(a)))});
  }
  HGDIOBJ oldPen = SelectObject(big, GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(big, fillBrush);
  Polygon(big, pts.data(), int(pts.size()));
  SelectObject(big, groundBrush);
  Ellipse(big, int(cx - hole), int(cy - hole), int(cx + hole), int(cy + hole));
  SelectObject(big, oldBrush);
  SelectObject(big, oldPen);

  const int oldMode = SetStretchBltMode(dc, HALFTONE);
  POINT org;
  SetBrushOrgEx(dc, 0, 0, &org);
  StretchBlt(dc, rect.left, rect.top, w, h, big, 0, 0, w * k, h * k, SRCCOPY);
  SetBrushOrgEx(dc, org.x, org.y, nullptr);
  SetStretchBltMode(dc, oldMode);

  SelectObject(big, oldBmp);
  DeleteObject(bmp);
  DeleteDC(big);
  DeleteObject(groundBrush);
  DeleteObject(fillBrush);
}

}  // namespace vantrel
