#include "core/cds/CustomCommandsFile.h"

#include <filesystem>
#include <fstream>
#include <shared_mutex>
#include <sstream>
#include <system_error>

#include "core/base/FileReplace.h"
#include "core/base/Text.h"
#include "core/serverbase/VantrelQXUtils.h"
#include "core/cds/CustomCommandsPacket.h"

namespace vantrel {
namespace {

std::shared_mutex& FileLock() {
  static std::shared_mutex m;
  return m;
}

bool ReadOnce(const std::string& path, std::string& out, bool& missing) {
  namespace fs = std::filesystem;
  const fs::path p = PathFromUtf8(path);
  std::error_code ec;
  missing = !fs::exists(p, ec);
  if (missing || fs::is_directory(p, ec)) return false;
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  out = ss.str();
  return true;
}

}  // namespace

const char* const kCustomCommandsFileName = "CustomCommands.cds";

std::string CustomCommandsFilePath(const std::string& settingsFolder) {
  return settingsFolder + kCustomCommandsFileName;
}

std::optional<std::string> ReadWholeFile(const std::string& path, IClock& clock) {
  for (int attempt = 1;; ++attempt) {
    std::string out;
    bool missing = false;
    bool ok;
    {
      std::shared_lock<std::shared_mutex> lock(FileLock());
      ok = ReadOnce(path, out, missing);
    }
    if (ok) return out;
    if (missing) return std::nullopt;
    if (attempt >= kFileBusyAttempts) throw EFOpenError("Cannot open file \"" + path + "\"");
    clock.Sleep(kFileBusyPauseMs);
  }
}

void ReplaceFileContents(const std::string& path, const std::string& bytes, IClock& clock) {
  const TFilePause pause = [&clock](int64_t ms) { clock.Sleep(ms); };
  const auto fail = [&path] { throw EFCreateError("Cannot create file \"" + path + "\""); };
  TFileChangeLock change(path, pause, fail);
  if (!ReplaceFileInOneStep(path, bytes, pause, &FileLock())) fail();
}

std::string GetCustomCommandsFromFile(const std::string& path, IClock& clock) {
  std::optional<std::string> bytes = ReadWholeFile(path, clock);
  if (!bytes) return {};
  return CustomCommandsToXml(ReadCustomCommands(*bytes));
}

std::string GetCustomCommands(ISystemFacts& facts, IClock& clock) {
  return GetCustomCommandsFromFile(CustomCommandsFilePath(GetSettingsFolder(facts)), clock);
}

}  // namespace vantrel
