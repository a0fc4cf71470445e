#include "server/ServerStyles.h"

#include <mutex>

#include "core/base/IniFile.h"
#include "core/shell/StyleCatalog.h"
#include "core/serverbase/SettingsSchema.h"
#include "server/ServerApp.h"
#include "win32/Win32Text.h"

namespace vantrel {
namespace {

struct TActive {
  TStyleInfo Info{SystemStyleName, true, {}};
  HBRUSH Window = nullptr, Panel = nullptr, List = nullptr;
};

TActive& Active() {
  static TActive a;
  return a;
}

COLORREF Ref(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

void FreeBrushes(TActive& a) {
  for (HBRUSH* b : {&a.Window, &a.Panel, &a.List})
    if (*b) {
      DeleteObject(*b);
      *b = nullptr;
    }
}

}  // namespace

std::string TStyleManager::ActiveStyle() { return Active().Info.Name; }

bool TStyleManager::Skinned() { return !Active().Info.SystemLook; }

bool TStyleManager::TrySetStyle(const std::string& name) {
  auto info = TStyleCatalog::Find(name);
  if (!info) return false;
  TActive& a = Active();
  FreeBrushes(a);
  a.Info = *info;
  if (!info->SystemLook) {
    a.Window = CreateSolidBrush(Ref(info->Colors.Window));
    a.Panel = CreateSolidBrush(Ref(info->Colors.Panel));
    a.List = CreateSolidBrush(Ref(info->Colors.ListBack));
  }
  return true;
}

void TStyleManager::RestyleAllWindows() {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM) -> BOOL {
        RedrawWindow(w, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
        return TRUE;
      },
      0);
}

LRESULT TStyleManager::CtlColor(UINT msg, HDC dc) {
  TActive& a = Active();
  if (a.Info.SystemLook) return 0;
  const TStyleColors& c = a.Info.Colors;
  if (msg == WM_CTLCOLORLISTBOX || msg == WM_CTLCOLOREDIT) {
    SetTextColor(dc, Ref(c.ListText));
    SetBkColor(dc, Ref(c.ListBack));
    return reinterpret_cast<LRESULT>(a.List);
  }
  SetTextColor(dc, Ref(c.Text));
  SetBkColor(dc, Ref(c.Window));
  return reinterpret_cast<LRESULT>(a.Window);
}

bool TStyleManager::EraseBackground(HWND wnd, HDC dc) {
  TActive& a = Active();
  if (a.Info.SystemLook) return false;
  RECT r;
  GetClientRect(wnd, &r);
  FillRect(dc, &r, a.Window);
  return true;
}

bool TStyleManager::ListColors(COLORREF& back, COLORREF& text) {
  const TActive& a = Active();
  if (a.Info.SystemLook) return false;
  back = Ref(a.Info.Colors.ListBack);
  text = Ref(a.Info.Colors.ListText);
  return true;
}

LRESULT TStyleManager::WarningColors(HDC dc) {
  static HBRUSH red = CreateSolidBrush(RGB(0xD0, 0x10, 0x10));
  SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
  SetBkColor(dc, RGB(0xD0, 0x10, 0x10));
  return reinterpret_cast<LRESULT>(red);
}

void ApplyStartupSkin() {
  std::string skin = ReadValue(TServerApp::Get().Settings(), ServerIni::Skin);
  try {
    if (!TStyleManager::TrySetStyle(skin)) {
      std::wstring text = ToWide("Style '" + skin + "' not found");
      MessageBoxW(nullptr, text.c_str(), L"Error", MB_OK | MB_ICONERROR);
    }
  } catch (...) {
    // Any other failure while applying the style is ignored.
  }
}

}  // namespace vantrel
