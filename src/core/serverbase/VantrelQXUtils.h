#pragma once
// The server's settings folder and settings file.
#include <string>

#include "core/platform/SystemFacts.h"

namespace vantrel {

// Machine-wide application data + "Quorvik\VantrelQXServer\" (with the platform's separator and a
// trailing one). The folder is created, with missing parents, on every call; failures are silent.
std::string GetSettingsFolder(ISystemFacts& facts);

// The settings folder + the running program's file name with ".ini" in place of its extension.
std::string GetSettingsFileName(ISystemFacts& facts);

}  // namespace vantrel
