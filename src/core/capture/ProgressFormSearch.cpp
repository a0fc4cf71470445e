#include "core/capture/ProgressFormSearch.h"

namespace vantrel {

const char* const ControlFormClassName = "ThunderRT6FormDC";
const char* const ControlButtonClassName = "Button";
const char* const ControlUserControlClassName = "ThunderRT6UserControlDC";

TWindowHandle FindVantrelProgressForm(IWindowSystem& windows) {
  TWindowHandle found = 0;
  // Only the control software's forms are looked at (the class compared without regard to case).
  windows.EnumTopLevelOfClass(ControlFormClassName, [&](TWindowHandle w) {
    if (!windows.IsVisible(w)) return true;
    const TWindowHandle b1 = windows.FindChild(w, 0, ControlButtonClassName);
    if (!b1) return true;
    const TWindowHandle b2 = windows.FindChild(w, b1, ControlButtonClassName);
    if (!b2) return true;
    const TWindowHandle u1 = windows.FindChild(b2, 0, ControlUserControlClassName);
    if (!u1) return true;
    const TWindowHandle u2 = windows.FindChild(b2, u1, ControlUserControlClassName);
    if (!u2) return true;
    found = u2;
    return false;
  });
  return found;
}

bool AnyControlForm(IWindowSystem& windows) {
  bool any = false;
  windows.EnumTopLevelOfClass(ControlFormClassName, [&](TWindowHandle) {
    any = true;
    return false;
  });
  return any;
}

}  // namespace vantrel
