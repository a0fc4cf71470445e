#include "win32/Win32Prompts.h"

#include <windows.h>

#include "win32/Win32ApprovalBox.h"
#include "win32/Win32Text.h"

namespace vantrel {

namespace {
constexpr const wchar_t* QuestionCaption = L"Confirm";
}  // namespace

TPromptAnswer TWin32Prompts::AskYesNo(const std::string& text) {
  FAskingThread = GetCurrentThreadId();
  int r = MessageBoxW(nullptr, ToWide(text).c_str(), QuestionCaption,
                      MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
  switch (r) {
    case IDYES: return TPromptAnswer::Yes;
    case IDNO: return TPromptAnswer::No;
    default: return TPromptAnswer::Cancel;
  }
}

TPromptAnswer TWin32Prompts::AskApproval(const std::string& text, const std::string& code) {
  FAskingThread = GetCurrentThreadId();
  return ShowApprovalBox(QuestionCaption, ToWide(text), ToWide(code));
}

void TWin32Prompts::CloseOpenQuestions() {
  DWORD thread = FAskingThread.load();
  if (!thread) return;
  EnumThreadWindows(
      thread,
      [](HWND w, LPARAM) -> BOOL {
        wchar_t cls[16] = {}, caption[16] = {};
        GetClassNameW(w, cls, 16);
        GetWindowTextW(w, caption, 16);
        if (lstrcmpW(cls, L"#32770") == 0 && lstrcmpW(caption, QuestionCaption) == 0)
          PostMessageW(w, WM_COMMAND, IDNO, 0);
        return TRUE;
      },
      0);
}

void TWin32Prompts::ShowMessage(const std::string& text) {
  MessageBoxW(nullptr, ToWide(text).c_str(), ToWide(FCaption).c_str(), MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

}  // namespace vantrel
