#include "core/remote/DesktopMonitorExtractor.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/base/Exceptions.h"
#include "core/base/Text.h"

namespace vantrel {
namespace {

void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), std::streamsize(bytes.size()));
  if (out) out.flush();
  if (!out) throw EInOutError("Cannot create file \"" + path + "\". " + std::strerror(errno));
}

}  // namespace

TMonitorExtractTarget MonitorExtractTarget(bool windows, const std::string& desktop, const std::string& driveRoot,
                                           char separator) {
  std::string base = desktop;
  if (base.empty()) {
    base = driveRoot;
    while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  }
  std::string sep(1, separator);
  TMonitorExtractTarget t;
  if (windows) {
    t.Folder = base + sep + "VantrelMonitor Windows";
    t.ProgramFile = t.Folder + sep + "VantrelMonitor.exe";
    t.NoteLines = {"Copy the executable to any Windows machine in a convenient folder.", "",
                   "When launched for the first time, configure it to use the IP address", "of the Vantrel server."};
  } else {
    t.Folder = base + sep + "VantrelMonitor Mac";
    t.ProgramFile = t.Folder + sep + "VantrelMonitor.dmg";
    t.NoteLines = {"Copy the DMG to any Mac machine in a convenient folder.", "",
                   "Open the DMG and extract the Vantrel Monitor application",
                   "When launched for the first time, configure it to use the IP address", "of the Vantrel server."};
  }
  t.NoteFile = t.ProgramFile.substr(0, t.ProgramFile.size() - 4) + ".txt";
  return t;
}

void ExtractDesktopMonitor(const TMonitorExtractTarget& target, const std::vector<uint8_t>& block,
                           const std::function<std::string(const std::string&)>& toCodePage) {
  std::error_code ec;
  std::filesystem::create_directories(PathFromUtf8(target.Folder), ec);
  if (ec) throw EInOutError("Unable to create directory \"" + target.Folder + "\". " + ec.message());
  if (!block.empty()) WriteWhole(target.ProgramFile, std::string(block.begin(), block.end()));
  std::string note;
  for (const auto& line : target.NoteLines) note += toCodePage(line) + "\r\n";
  WriteWhole(target.NoteFile, note);
}

}  // namespace vantrel
