#include <windows.h>
#undef MapVirtualKey  // the role's method, not the A/W macro

#include "win32/Win32KeyInjector.h"

namespace vantrel {

uint8_t TWin32KeyInjector::MapVirtualKey(uint8_t vk) { return static_cast<uint8_t>(::MapVirtualKeyW(vk, 0)); }

void TWin32KeyInjector::KeyEvent(uint8_t vk, uint8_t scan, uint32_t flags) { ::keybd_event(vk, scan, flags, 0); }

void TWin32KeyInjector::PostKeyEvent(TWindowHandle window, uint8_t vk, uint8_t scan, uint32_t flags) {
  const bool up = (flags & KEYEVENTF_KEYUP) != 0;
  LPARAM l = 1 | (LPARAM(scan) << 16);
  if (flags & KEYEVENTF_EXTENDEDKEY) l |= LPARAM(1) << 24;
  if (up) l |= LPARAM(3) << 30;
  ::PostMessageW(reinterpret_cast<HWND>(window), up ? WM_KEYUP : WM_KEYDOWN, vk, l);
}

}  // namespace vantrel
