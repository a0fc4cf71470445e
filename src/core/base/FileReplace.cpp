#include "core/base/FileReplace.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>

#include "core/base/Text.h"

namespace vantrel {
namespace {

constexpr int kLockAttempts = 240;
constexpr int64_t kLockPauseMs = 25;
constexpr auto kStaleLockAge = std::chrono::seconds(5);

[[noreturn]] void Fail(const std::function<void()>& fail) {
  fail();
  throw std::runtime_error("file lock failed");  // fail is meant to throw a caller's error
}

bool LockIsStale(const std::filesystem::path& lock) {
  std::error_code ec;
  auto written = std::filesystem::last_write_time(lock, ec);
  if (ec) return false;
  return std::filesystem::file_time_type::clock::now() - written > kStaleLockAge;
}

// A temporary name of its own for every writer, in the file's folder.
std::filesystem::path TempPathFor(const std::filesystem::path& target) {
  static std::mutex m;
  static std::mt19937_64 gen{std::random_device{}() ^
                             uint64_t(std::chrono::steady_clock::now().time_since_epoch().count())};
  uint64_t n;
  {
    std::lock_guard<std::mutex> g(m);
    n = gen();
  }
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(n));
  std::filesystem::path tmp = target;
  tmp += suffix;
  return tmp;
}

}  // namespace

TFileChangeLock::TFileChangeLock(const std::string& path, const TFilePause& pause, const std::function<void()>& fail)
    : FLock(PathFromUtf8(path)) {
  namespace fs = std::filesystem;
  FLock += ".lock";
  for (int attempt = 1;; ++attempt) {
    std::error_code ec;
    if (fs::create_directory(FLock, ec)) return;
    // "Exists" also comes back when the holder removed the lock just after our attempt. Any other
    // error (folder missing or not writable) means the write cannot happen either.
    if (ec && ec != std::errc::file_exists) Fail(fail);
    if (LockIsStale(FLock)) {
      fs::remove(FLock, ec);
      continue;
    }
    if (attempt >= kLockAttempts) Fail(fail);
    pause(kLockPauseMs);
  }
}

TFileChangeLock::~TFileChangeLock() {
  std::error_code ec;
  std::filesystem::remove(FLock, ec);
}

bool ReplaceFileInOneStep(const std::string& path, const std::string& bytes, const TFilePause& pause,
                          std::shared_mutex* renameLock) {
  namespace fs = std::filesystem;
  const fs::path target = PathFromUtf8(path);
  const fs::path tmp = TempPathFor(target);
  bool ok = false;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(bytes.data(), std::streamsize(bytes.size()));
      out.flush();
      ok = bool(out);
    }
  }
  if (ok) {
    for (int attempt = 1;; ++attempt) {
      std::error_code ec;
      {
        std::unique_lock<std::shared_mutex> lock;
        if (renameLock) lock = std::unique_lock<std::shared_mutex>(*renameLock);
        fs::rename(tmp, target, ec);
      }
      ok = !ec;
      if (ok || attempt >= kFileBusyAttempts) break;
      pause(kFileBusyPauseMs);
    }
  }
  if (!ok) {
    std::error_code ec;
    fs::remove(tmp, ec);
  }
  return ok;
}

}  // namespace vantrel
