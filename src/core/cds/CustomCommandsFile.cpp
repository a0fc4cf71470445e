#include "core/cds/CustomCommandsFile.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <system_error>

#include "core/base/Text.h"
#include "core/serverbase/VantrelQXUtils.h"
#include "core/cds/CustomCommandsPacket.h"

namespace vantrel {
namespace {

constexpr int kAttempts = 20;
constexpr int64_t kRetryPauseMs = 25;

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
    if (attempt >= kAttempts) throw EFOpenError("Cannot open file \"" + path + "\"");
    clock.Sleep(kRetryPauseMs);
  }
}

void ReplaceFileContents(const std::string& path, const std::string& bytes, IClock& clock) {
  namespace fs = std::filesystem;
  const fs::path target = PathFromUtf8(path);
  fs::path tmp = target;
  tmp += ".tmp";
  std::error_code ec;
  bool written = false;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(bytes.data(), std::streamsize(bytes.size()));
      out.flush();
      written = bool(out);
    }
  }
  bool replaced = false;
  if (written) {
    for (int attempt = 1;; ++attempt) {
      {
        std::unique_lock<std::shared_mutex> lock(FileLock());
        fs::rename(tmp, target, ec);
      }
      replaced = !ec;
      if (replaced || attempt >= kAttempts) break;
      clock.Sleep(kRetryPauseMs);
    }
  }
  if (!replaced) {
    fs::remove(tmp, ec);
    throw EFCreateError("Cannot create file \"" + path + "\"");
  }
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
