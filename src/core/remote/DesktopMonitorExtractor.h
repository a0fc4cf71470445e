#pragma once
// ExtractDesktopMonitor: writes the embedded desktop monitor (Windows program or macOS disk image)
// and a short instruction note into a folder on the Desktop.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantrel {

struct TMonitorExtractTarget {
  std::string Folder;       // Desktop + "\VantrelMonitor Windows" (or " Mac")
  std::string ProgramFile;  // Folder + "\VantrelMonitor.exe" (or ".dmg")
  std::string NoteFile;     // ProgramFile with ".txt" in place of its extension
  std::vector<std::string> NoteLines;
};

// desktop: the Desktop folder, empty when unknown (then the folder is made under driveRoot).
TMonitorExtractTarget MonitorExtractTarget(bool windows, const std::string& desktop, const std::string& driveRoot,
                                           char separator);

// Creates the folder, writes the block (when it holds at least one byte) and the note, each
// replacing a file of that name. The note's lines end with CR LF and are encoded by toCodePage (the
// system's 8-bit code page). Failures raise Exception with the system's message.
void ExtractDesktopMonitor(const TMonitorExtractTarget& target, const std::vector<uint8_t>& block,
                           const std::function<std::string(const std::string&)>& toCodePage);

}  // namespace vantrel
