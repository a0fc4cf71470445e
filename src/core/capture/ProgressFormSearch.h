#pragma once
// Finds the control software's job progress window by its window structure: a visible top-level
// window of class "ThunderRT6FormDC" whose second "Button" child holds a second
// "ThunderRT6UserControlDC" child; that child is the progress window. Titles play no part.
#include "core/platform/WindowSystem.h"

namespace vantrel {

extern const char* const ControlFormClassName;         // "ThunderRT6FormDC"
extern const char* const ControlButtonClassName;       // "Button"
extern const char* const ControlUserControlClassName;  // "ThunderRT6UserControlDC"

// Walks the top-level windows front to back; the first that matches wins. 0 when none matches.
TWindowHandle FindVantrelProgressForm(IWindowSystem& windows);

// Whether any top-level window of the control software's form class exists, visible or not: one
// question to the window system. Without one, neither the progress window nor the KeyPad is open.
bool AnyControlForm(IWindowSystem& windows);

}  // namespace vantrel
