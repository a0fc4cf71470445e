#pragma once
// Prompts role over message boxes and the approval box, centred on the screen, modal for the calling thread's windows.
#include <atomic>
#include <string>

#include "core/platform/Prompts.h"

namespace vantrel {

class TWin32Prompts : public IPrompts {
 public:
  explicit TWin32Prompts(std::string messageCaption = "Vantrel QX Server") : FCaption(std::move(messageCaption)) {}
  // Caption "Confirm", question icon, Yes and No; closing the box answers No.
  TPromptAnswer AskYesNo(const std::string& text) override;
  // The approval box (Win32ApprovalBox), caption "Confirm" as well.
  TPromptAnswer AskApproval(const std::string& text, const std::string& code) override;
  void ShowMessage(const std::string& text) override;
  // Posts No to the open question boxes of the thread that asked (their own loop then ends them).
  void CloseOpenQuestions() override;

 private:
  std::string FCaption;
  std::atomic<unsigned long> FAskingThread{0};
};

}  // namespace vantrel
