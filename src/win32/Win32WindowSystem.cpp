#include "win32/Win32WindowSystem.h"

#include <windows.h>

#include "win32/Win32Text.h"

namespace vantrel {
namespace {

HWND H(TWindowHandle w) { return reinterpret_cast<HWND>(w); }
TWindowHandle T(HWND h) { return reinterpret_cast<TWindowHandle>(h); }

// Room for 256 characters and the terminator.
constexpr int NameRoom = 257;

}  // namespace

TWindowHandle TWin32WindowSystem::FindTopLevel(const std::string& className, const std::string& title) {
  return T(FindWindowW(ToWide(className).c_str(), ToWide(title).c_str()));
}

void TWin32WindowSystem::EnumTopLevel(const std::function<bool(TWindowHandle)>& visitor) {
  EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        return (*reinterpret_cast<const std::function<bool(TWindowHandle)>*>(p))(T(h)) ? TRUE : FALSE;
      },
      reinterpret_cast<LPARAM>(&visitor));
}

void TWin32WindowSystem::EnumTopLevelOfClass(const std::string& className,
                                             const std::function<bool(TWindowHandle)>& visitor) {
  const std::wstring cls = ToWide(className);
  for (HWND h = FindWindowExW(nullptr, nullptr, cls.c_str(), nullptr); h;
       h = FindWindowExW(nullptr, h, cls.c_str(), nullptr))
    if (!visitor(T(h))) return;
}

bool TWin32WindowSystem::IsVisible(TWindowHandle w) { return IsWindowVisible(H(w)) != FALSE; }

std::string TWin32WindowSystem::ClassName(TWindowHandle w) {
  wchar_t buf[NameRoom] = {};
  int n = GetClassNameW(H(w), buf, NameRoom);
  return n > 0 ? FromWide(std::wstring_view(buf, size_t(n))) : std::string();
}

std::string TWin32WindowSystem::Text(TWindowHandle w) {
  wchar_t buf[NameRoom] = {};
  int n = GetWindowTextW(H(w), buf, NameRoom);
  return n > 0 ? FromWide(std::wstring_view(buf, size_t(n))) : std::string();
}

TWindowHandle TWin32WindowSystem::FindChild(TWindowHandle parent, TWindowHandle after, const std::string& className) {
  return T(FindWindowExW(H(parent), H(after), ToWide(className).c_str(), nullptr));
}

bool TWin32WindowSystem::GetRect(TWindowHandle w, TRect& r) {
  RECT rc;
  if (!GetWindowRect(H(w), &rc)) return false;
  r = {int(rc.left), int(rc.top), int(rc.right), int(rc.bottom)};
  return true;
}

std::string TWin32WindowSystem::LocaleLower(const std::string& s) {
  std::wstring w = ToWide(s);
  if (w.empty()) return {};
  const DWORD flags = LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING;
  int n = LCMapStringW(LOCALE_USER_DEFAULT, flags, w.c_str(), int(w.size()), nullptr, 0);
  if (n <= 0) return s;
  std::wstring out(size_t(n), L'\0');
  n = LCMapStringW(LOCALE_USER_DEFAULT, flags, w.c_str(), int(w.size()), out.data(), n);
  if (n <= 0) return s;
  out.resize(size_t(n));
  return FromWide(out);
}

TWindowHandle TWin32WindowSystem::FocusWindow() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(0, &info)) return 0;  // 0: the thread of the foreground window
  return T(info.hwndFocus ? info.hwndFocus : info.hwndActive);
}

uint32_t TWin32WindowSystem::WindowThread(TWindowHandle w) {
  return IsWindow(H(w)) ? uint32_t(GetWindowThreadProcessId(H(w), nullptr)) : 0;
}

}  // namespace vantrel
