#include "win32/Win32Prompts.h"

#include <windows.h>

#include "win32/Win32Text.h"

namespace vantrel {

TPromptAnswer TWin32Prompts::AskYesNo(const std::string& text) {
  int r = MessageBoxW(nullptr, ToWide(text).c_str(), L"Confirm",
                      MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
  switch (r) {
    case IDYES: return TPromptAnswer::Yes;
    case IDNO: return TPromptAnswer::No;
    default: return TPromptAnswer::Cancel;
  }
}

void TWin32Prompts::ShowMessage(const std::string& text) {
  MessageBoxW(nullptr, ToWide(text).c_str(), ToWide(FCaption).c_str(), MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

}  // namespace vantrel
