#pragma once
// The active visual style of the server's windows: a colour scheme from the style catalogue applied
// through the standard colour messages. "Windows" leaves the system's colours. The activity warning
// is always red with white text, whatever the style.
#include <windows.h>

#include <string>

namespace vantrel {

class TStyleManager {
 public:
  static std::string ActiveStyle();
  // Makes the named style active (names compared without case); false when it is not carried.
  static bool TrySetStyle(const std::string& name);
  // Whether a skin of its own colours is active (false: "Windows", the system's look).
  static bool Skinned();
  // Repaints every window of the program with the active style.
  static void RestyleAllWindows();

  // Handlers for the form base: 0 / false when the system colours apply.
  static LRESULT CtlColor(UINT msg, HDC dc);
  static bool EraseBackground(HWND wnd, HDC dc);
  static LRESULT WarningColors(HDC dc);
  // The colours of lists and edit boxes; false (and the arguments untouched) for the system's look.
  static bool ListColors(COLORREF& back, COLORREF& text);
};

// Reads Settings "Skin" and applies it before any window exists; an unknown name shows
// "Style '<name>' not found" and start-up goes on with the built-in look.
void ApplyStartupSkin();

}  // namespace vantrel
