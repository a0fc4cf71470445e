#include "core/shell/ApplicationErrors.h"

#include "core/base/Exceptions.h"

namespace vantrel {

std::string ApplicationExceptionText(const std::exception& e) { return ExceptionClassName(e) + " " + e.what(); }

bool ApplicationExceptionShowsBox(const std::exception& e, bool isClosing) {
  if (isClosing) return false;
  return !dynamic_cast<const EAccessViolation*>(&e) && !dynamic_cast<const EOSError*>(&e);
}

}  // namespace vantrel
