#pragma once
// Small pieces shared by the custom commands windows: the modal message loop, the form font,
// centring, child-control creation and the red activity warning panel.
#include <windows.h>

namespace vantrel {

// Shows hwnd and runs messages until done becomes true, with the owner disabled meanwhile. Dialog
// keys work as in a dialog box: Tab moves between controls, Enter presses the default button and
// Escape sends IDCANCEL. firstFocus (may be null) takes the keyboard focus. A WM_QUIT that arrives meanwhile ends the loop and is posted again.
void RunModal(HWND hwnd, HWND owner, const bool& done, HWND firstFocus);

HFONT FormFont();
void CenterOnScreen(HWND hwnd);
// A top-level form window with the given client size (fixed dialog border, caption, system menu).
HWND CreateFormWindow(const wchar_t* cls, const wchar_t* caption, int clientWidth, int clientHeight, HWND owner,
                      void* self);
HWND CreateChild(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h,
                 int id, DWORD exStyle = 0);

// The activity warning: a red panel with white text. Forms route WM_CTLCOLORSTATIC through
// ActivityWarningColor and show/hide the panel on the activation messages.
HWND CreateActivityWarning(HWND parent, int x, int y, int w, int h, int id);
// Returns the brush for the panel (and sets its colours) or nullptr when ctl is not the panel.
HBRUSH ActivityWarningColor(HWND ctl, HDC dc, HWND panel);
// Handles the show/hide messages for the panel; true when msg was one of them.
bool HandleActivityMessage(UINT msg, HWND panel);

}  // namespace vantrel
