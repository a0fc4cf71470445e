#pragma once
// Drawing helpers of the Windows monitor: scaling for the window's DPI, the fonts, the white gear.
#include <windows.h>

namespace vantrel {

// The DPI of the window's monitor (96 before per-monitor awareness existed).
UINT WindowDpi(HWND wnd);
// A design size in device-independent pixels, in physical pixels at dpi.
inline int Scale(int v, UINT dpi) { return MulDiv(v, int(dpi), 96); }
// The window rectangle that gives a client area of w x h physical pixels.
RECT WindowRectForClient(int w, int h, DWORD style, DWORD exStyle, UINT dpi);
// The system's message font at dpi, with a height of px device-independent pixels (0: as the
// system sets it) and the given weight.
HFONT MakeMessageFont(UINT dpi, int px, int weight);

// Draws a gear filling rect (anti-aliased by drawing four times larger and shrinking) in colour
// over the ground colour.
void DrawGear(HDC dc, const RECT& rect, COLORREF ground, COLORREF colour);

}  // namespace vantrel
