#pragma once
// Base of the server's windows: window class registration, message dispatch to the object, error
// handling (every error that escapes a handler goes to the application error handler), colours of
// the active visual style, the activity warning, and modal showing.
#include <windows.h>

#include <string>

namespace vantrel {

class TForm {
 public:
  TForm() = default;
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  HWND Handle() const { return FHandle; }
  bool Visible() const { return FHandle && IsWindowVisible(FHandle); }
  void Show();     // shows and brings to the front
  void Hide();
  void Close();    // sends WM_CLOSE
  // Shows the window modally: the owner is disabled until the window closes; returns ModalResult.
  int ShowModal();
  void SetModalResult(int r) { FModalResult = r; }
  int ModalResult() const { return FModalResult; }

  // The font every control of the server uses.
  static HFONT DefaultFont();
  static HFONT BoldFont();

 protected:
  // Creates the window with a client area of clientW x clientH; centred on the screen when x is
  // CW_USEDEFAULT and center is true.
  void CreateForm(const wchar_t* className, const std::wstring& caption, DWORD style, DWORD exStyle, int clientW,
                  int clientH, HWND owner, bool center);
  HWND AddControl(const wchar_t* cls, const std::wstring& text, DWORD style, int x, int y, int w, int h, int id,
                  DWORD exStyle = 0);
  // The red activity warning panel, hidden until message $0404.
  HWND AddActivityWarning(int x, int y, int w, int h, bool visible = false);

  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam);

  HWND FHandle = nullptr;
  HWND pnlWarning = nullptr;
  int FModalResult = 0;
  bool FInModal = false;

 private:
  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

}  // namespace vantrel
