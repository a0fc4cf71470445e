#pragma once
// A ring of dots turning while the control is visible: the Settings dialog's busy indicator. The
// window's shape is the dots themselves, so the controls under it stay visible between them.
#include <windows.h>

namespace vantrel {

class TAniIndicator {
 public:
  // A hidden child of parent with the given control id.
  TAniIndicator(HWND parent, int id);
  HWND Handle() const { return FHandle; }
  void SetBounds(int x, int y, int size);
  void SetVisible(bool visible);

 private:
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Paint(HDC dc);
  void Dot(int i, int& x, int& y, int& r) const;

  HWND FHandle = nullptr;
  int FSize = 0;
  int FStep = 0;
};

}  // namespace vantrel
