#pragma once
#include <string>
#include <vector>

namespace vantrel {

// The switch "diag", written /diag or -diag in any letter case. A bare "diag" is not a switch.
bool HasDiagSwitch(const std::vector<std::string>& args);

}  // namespace vantrel
