#pragma once
// The start-up entry behind "Start with Windows": a shell link named "Vantrel Pro Server" in the
// all-users start-up folder that starts the running program from its own folder with its current
// arguments. The texts of the link are formed here; the Windows layer creates and saves it.
#include <string>
#include <vector>

namespace vantrel {

constexpr const char* StartupShortcutName = "Vantrel Pro Server";
constexpr const char* ShortcutFailedText = "Failed to create shortcut";

struct TShortcutSpec {
  std::string Path;              // <folder>\<name>.lnk
  std::string Target;            // the running program
  std::string WorkingDirectory;  // "<program folder>\" in double quotes
  std::string Arguments;         // each argument followed by one space
};

// "<folder>\<name>.lnk".
std::string ShortcutPath(const std::string& folder, const std::string& name);
// Each argument followed by a space: {"diag"} -> "diag ". An argument with blanks is quoted so
// that the link hands it back as one argument.
std::string ShortcutArguments(const std::vector<std::string>& args);
// The folder of a program path with its trailing separator, in double quotes.
std::string ShortcutWorkingDirectory(const std::string& exePath);
TShortcutSpec MakeShortcutSpec(const std::string& folder, const std::string& name, const std::string& exePath,
                               const std::vector<std::string>& args);

}  // namespace vantrel
