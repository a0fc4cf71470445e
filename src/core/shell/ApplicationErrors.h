#pragma once
// The server's application-wide error handler rules: the text is the error's class name, a space
// and its message; it always goes to the log, and to a message box unless the program is closing or
// the error is an access violation or a failed operating-system call.
#include <exception>
#include <string>

namespace vantrel {

std::string ApplicationExceptionText(const std::exception& e);
bool ApplicationExceptionShowsBox(const std::exception& e, bool isClosing);

}  // namespace vantrel
