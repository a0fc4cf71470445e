#include "core/serverbase/VantrelQXUtils.h"

#include <filesystem>
#include <system_error>

#include "core/base/Text.h"

namespace vantrel {

std::string GetSettingsFolder(ISystemFacts& facts) {
  namespace fs = std::filesystem;
  fs::path folder = PathFromUtf8(facts.CommonAppDataFolder()) / "Quorvik" / "VantrelQXServer";
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string s = PathToUtf8(folder);
  s.push_back(char(fs::path::preferred_separator));
  return s;
}

std::string GetSettingsFileName(ISystemFacts& facts) {
  std::filesystem::path program = PathFromUtf8(facts.ProgramFile());
  std::filesystem::path name = program.filename();
  name.replace_extension(".ini");
  return GetSettingsFolder(facts) + PathToUtf8(name);
}

}  // namespace vantrel
