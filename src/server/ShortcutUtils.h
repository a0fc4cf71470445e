#pragma once
// Shell helpers of the Properties dialog: special folders and the start-up shell link.
#include <string>

namespace vantrel {

// The shell's path of a special folder (CSIDL number); empty when the shell does not know it.
std::string GetSpecialFolderPath(int folder);
// Creates "<folder>\<name>.lnk" to the running program (its folder as working folder, its
// arguments) unless a file is there already; "Failed to create shortcut" when it cannot be saved.
void CreateShortcut(const std::string& name, int folder);
// Deletes "<folder>\<name>.lnk"; a missing file is no error.
void DeleteShortcut(const std::string& name, int folder);

}  // namespace vantrel
