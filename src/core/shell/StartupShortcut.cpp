#include "core/shell/StartupShortcut.h"

namespace vantrel {

std::string ShortcutPath(const std::string& folder, const std::string& name) { return folder + "\\" + name + ".lnk"; }

std::string ShortcutArguments(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) {
    if (a.empty() || a.find_first_of(" \t") != std::string::npos) text += "\"" + a + "\"";
    else text += a;
    text += " ";
  }
  return text;
}

std::string ShortcutWorkingDirectory(const std::string& exePath) {
  std::size_t sep = exePath.find_last_of("\\/");
  std::string folder = sep == std::string::npos ? std::string() : exePath.substr(0, sep + 1);
  return "\"" + folder + "\"";
}

TShortcutSpec MakeShortcutSpec(const std::string& folder, const std::string& name, const std::string& exePath,
                               const std::vector<std::string>& args) {
  return {ShortcutPath(folder, name), exePath, ShortcutWorkingDirectory(exePath), ShortcutArguments(args)};
}

}  // namespace vantrel
