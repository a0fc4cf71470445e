#include "core/cds/CustomCommandsFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/base/Text.h"
#include "core/base/VantrelQXUtils.h"
#include "core/cds/CustomCommandsPacket.h"

namespace vantrel {
namespace {

constexpr int kAttempts = 20;
constexpr int64_t kRetryPauseMs = 25;

}  // namespace

const char* const kCustomCommandsFileName = "CustomCommands.cds";

std::string CustomCommandsFilePath(const std::string& settingsFolder) {
  return settingsFolder + kCustomCommandsFileName;
}

std::optional<std::string> ReadWholeFile(const std::string& path, IClock& clock) {
  namespace fs = std::filesystem;
  const fs::path p = PathFromUtf8(path);
  for (int attempt = 1;; ++attempt) {
    std::error_code ec;
    if (!fs::exists(p, ec)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      if (!in.bad()) return ss.str();
    }
    if (attempt >= kAttempts || fs::is_directory(p, ec)) throw EFOpenError("Cannot open file \"" + path + "\"");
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
  if (written) {
    for (int attempt = 1;; ++attempt) {
      fs::rename(tmp, target, ec);
      if (!ec || attempt >= kAttempts) break;
      clock.Sleep(kRetryPauseMs);
    }
  }
  if (!written || ec) {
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
