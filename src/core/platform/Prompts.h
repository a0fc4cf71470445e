#pragma once
// Prompts role: modal questions and messages on the server's screen. The Windows implementation
// shows message boxes; the simulated one answers as a test or a command-line flag says.
#include <string>

namespace vantrel {

enum class TPromptAnswer { Yes, No, Cancel, Ok };

class IPrompts {
 public:
  virtual ~IPrompts() = default;
  // Confirmation with a question icon and the buttons Yes and No, centred on the screen.
  virtual TPromptAnswer AskYesNo(const std::string& text) = 0;
  // The operator's approval of a device: text as AskYesNo, and the device's approval code in large
  // type. No is the default answer: only choosing Yes approves; Enter, Space and closing answer No.
  virtual TPromptAnswer AskApproval(const std::string& text, const std::string& code) {
    (void)code;
    return AskYesNo(text);
  }
  // Plain message box with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // Exit: a Yes/No question that is open (on any thread) returns No at once. Any thread.
  virtual void CloseOpenQuestions() {}
};

}  // namespace vantrel
