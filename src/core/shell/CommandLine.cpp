#include "core/shell/CommandLine.h"

#include "core/base/Text.h"

namespace vantrel {

bool HasDiagSwitch(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a.size() == 5 && (a[0] == '/' || a[0] == '-') && SameText(a.substr(1), "diag")) return true;
  return false;
}

}  // namespace vantrel
