#pragma once
// Base of the server's windows: window class registration, message dispatch to the object, error
// handling (every error that escapes a handler goes to the error handler it was given), colours of
// the active visual style, the activity warning, and modal showing.
#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "server/DialogLayout.h"

namespace vantrel {

// What every window gets from the program that shows it.
struct TFormContext {
  HICON Icon = nullptr;                                // the icon of every window class
  std::function<void(const std::exception&)> OnError;  // receives every error that escapes a handler
};

class TForm {
 public:
  explicit TForm(TFormContext context);
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  HWND Handle() const { return FHandle; }
  bool Visible() const { return FHandle && IsWindowVisible(FHandle); }
  void Show();  // shows and brings to the front
  void Hide();
  void Close();  // sends WM_CLOSE
  // Shows the window modally: every other window of the program is disabled until it closes, as are
  // windows created meanwhile; returns ModalResult.
  int ShowModal();
  void SetModalResult(int r) { FModalResult = r; }

  // The font every control of the server uses.
  static HFONT DefaultFont();
  static HFONT BoldFont();

  // After a change of the active style: every window takes the style's colours and is repainted.
  static void RestyleAll();
  // Shows the windows whose modal loops run again, the innermost on top (after they were hidden).
  static void ShowModalForms();
  // Whether a window of the program is shown modally now.
  static bool ModalOpen() { return !ModalStack().empty(); }
  // Takes input while the modal windows open now are open (a window opened over them for reading);
  // a modal window shown later disables it as usual.
  void UsableWhileModal();

 protected:
  // Creates the window with a client area of clientW x clientH; centred on the screen when x is
  // CW_USEDEFAULT and center is true.
  void CreateForm(const wchar_t* className, const std::wstring& caption, DWORD style, DWORD exStyle, int clientW,
                  int clientH, HWND owner, bool center);
  // Gives the window a client area of clientW x clientH, centred again when it was created centred
  // (a window whose height follows from its rows, known once its controls are made).
  void SetClientSize(int clientW, int clientH);
  // A control at box (DialogLayout: rows and columns), in the server's font.
  HWND AddControl(const wchar_t* cls, const std::wstring& text, DWORD style, const TBox& box, int id,
                  DWORD exStyle = 0);
  // A check box (BS_AUTOCHECKBOX added to style). Its label takes the active skin's text colour: under
  // visual styles a themed check box draws its text in the theme's colour whatever its parent
  // answers to WM_CTLCOLORSTATIC, so while a skin is active it is drawn without the theme.
  HWND AddCheckBox(const std::wstring& text, DWORD style, const TBox& box, int id);
  // The red activity warning panel, hidden until message $0404 unless visible.
  HWND AddActivityWarning(const TBox& box, bool visible = false, int id = 0);
  // Moves a control to box (a window that lays itself out again when resized).
  static void Place(HWND control, const TBox& box);

  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam);
  // Controls that do not ask their parent for colours (list views) take the active style here.
  virtual void StyleChanged() {}
  const TFormContext& Context() const { return FContext; }

  HWND FHandle = nullptr;
  HWND pnlWarning = nullptr;
  HWND FActiveControl = nullptr;  // takes the keyboard focus when the window is shown
  int FModalResult = 0;
  bool FInModal = false;

 private:
  struct TModalState {
    TForm* Form;
    std::vector<HWND> Disabled;  // the windows this modal showing disabled, enabled again at its end
  };
  static std::vector<TModalState>& ModalStack();
  static std::vector<TForm*>& LiveForms();
  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  // Each check box of the window drawn with the theme (system look) or without (a skin is active).
  void ThemeCheckBoxes();

  TFormContext FContext;
  std::vector<HWND> FCheckBoxes;
  DWORD FStyle = 0, FExStyle = 0;  // as the window was created
  bool FCentered = false;
};

}  // namespace vantrel
