#pragma once
// The operator's approval box: a dialog of its own (class "#32770", caption "Confirm") with the
// question, the device's approval code in large type and the buttons Yes (IDYES) and No (IDNO).
// Keys that reach it while it has the focus (the operator's, or an approved device's typed into the
// focused window) never approve: Enter, Space and Escape answer No and every other key is dropped, so
// no arrow key or Tab moves the focus and no letter works as a shortcut. No is also the default
// button, the one with the focus and the only tab stop. Only a click on Yes approves. Closing the
// box answers No.
#include <string>

#include "core/platform/Prompts.h"

namespace vantrel {

// Modal for the calling thread's windows, centred on the screen, top-most, in the foreground.
TPromptAnswer ShowApprovalBox(const std::wstring& caption, const std::wstring& text, const std::wstring& code);

}  // namespace vantrel
