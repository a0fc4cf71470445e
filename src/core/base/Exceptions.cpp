#include "core/base/Exceptions.h"

namespace vantrel {

std::string ExceptionClassName(const std::exception& e) {
  if (auto* v = dynamic_cast<const Exception*>(&e)) return v->ClassName();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
  return "Exception";
}

}  // namespace vantrel
