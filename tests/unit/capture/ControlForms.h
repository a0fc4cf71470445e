#pragma once
// Builds the control software's window structures in a simulated window system.
#include <string>

#include "sim/SimWindowSystem.h"

namespace vantrel::test {

struct TControlForm {
  TWindowHandle Form = 0, Button1 = 0, Button2 = 0, User1 = 0, User2 = 0;
};

// A form with the progress window's structure: Button, Button{UserControl, UserControl}. The progress
// window (User2) gets the given screen rectangle.
inline TControlForm AddControlForm(TSimWindowSystem& ws, TRect progressRect = {100, 200, 140, 220},
                                   const std::string& formClass = "ThunderRT6FormDC", bool visible = true) {
  TControlForm f;
  f.Form = ws.CreateWindow(formClass, "Vantrel Control", 0, visible, {50, 50, 700, 500});
  f.Button1 = ws.CreateWindow("Button", "", f.Form);
  f.Button2 = ws.CreateWindow("Button", "", f.Form);
  f.User1 = ws.CreateWindow("ThunderRT6UserControlDC", "", f.Button2);
  f.User2 = ws.CreateWindow("ThunderRT6UserControlDC", "", f.Button2, true, progressRect);
  return f;
}

}  // namespace vantrel::test
