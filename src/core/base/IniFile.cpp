#include "core/base/IniFile.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

#include "core/base/Exceptions.h"
#include "core/base/Text.h"

namespace vantrel {
namespace {

std::mutex& FileLock() {
  static std::mutex m;
  return m;
}

enum class TLoad { Read, Missing, Unreadable };

// Reads the file as lines of UTF-8 text. A missing file gives no lines; a file that exists but
// cannot be read (held open without read sharing, no permission) gives no lines and Unreadable.
TLoad LoadLines(const std::string& path, std::vector<std::string>& lines) {
  namespace fs = std::filesystem;
  lines.clear();
  const fs::path p = PathFromUtf8(path);
  std::error_code ec;
  fs::file_status st = fs::status(p, ec);
  if (st.type() == fs::file_type::not_found) return TLoad::Missing;
  std::ifstream in(p, std::ios::binary);
  if (ec || !in || st.type() != fs::file_type::regular) return TLoad::Unreadable;
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return TLoad::Unreadable;
  std::string data = ss.str();
  if (data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    data.erase(0, 3);
  } else if (data.size() >= 2 && (unsigned char)data[0] == 0xFF && (unsigned char)data[1] == 0xFE) {
    std::u16string w;
    for (size_t i = 2; i + 1 < data.size(); i += 2)
      w.push_back(char16_t((unsigned char)data[i] | ((unsigned char)data[i + 1] << 8)));
    data = Utf16ToUtf8(w);
  }
  std::string cur;
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
      lines.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return TLoad::Read;
}

// Readers take what can be read: an unreadable file reads as all defaults.
std::vector<std::string> LoadLines(const std::string& path) {
  std::vector<std::string> lines;
  LoadLines(path, lines);
  return lines;
}

bool IsSectionLine(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  if (name) *name = Trim(std::string_view(t).substr(1, close - 1));
  return true;
}

bool SplitKeyLine(const std::string& line, std::string* key, std::string* value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';') return false;
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  if (key) *key = Trim(std::string_view(line).substr(0, eq));
  if (value) *value = Trim(std::string_view(line).substr(eq + 1));
  return true;
}

// Line ranges of the first section with that name: [begin, end) of its key lines.
bool FindSection(const std::vector<std::string>& lines, const std::string& section, size_t& begin, size_t& end) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (IsSectionLine(lines[i], &name) && SameText(name, section)) {
      begin = i + 1;
      end = begin;
      while (end < lines.size() && !IsSectionLine(lines[end], nullptr)) ++end;
      return true;
    }
  }
  return false;
}

std::optional<size_t> FindKey(const std::vector<std::string>& lines, size_t begin, size_t end, const std::string& key) {
  for (size_t i = begin; i < end; ++i) {
    std::string k;
    if (SplitKeyLine(lines[i], &k, nullptr) && SameText(k, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> Lookup(const std::string& path, const std::string& section, const std::string& key) {
  std::vector<std::string> lines = LoadLines(path);
  size_t b, e;
  if (!FindSection(lines, section, b, e)) return std::nullopt;
  auto i = FindKey(lines, b, e, key);
  if (!i) return std::nullopt;
  std::string v;
  SplitKeyLine(lines[*i], nullptr, &v);
  return v;
}

[[noreturn]] void RaiseWriteError(const std::string& path) { throw EIniFileException("Unable to write to " + path); }

// Another program may hold the file for a moment (a reader without write sharing, a virus scanner):
// reading it before a change and replacing it are retried this often, this far apart.
constexpr int kBusyAttempts = 20;
constexpr int64_t kBusyPauseMs = 25;
// The lock between programs is a folder "<file>.lock" beside the file: creating a folder either
// succeeds or finds it there, in one step, on every system. A holder keeps it for milliseconds; one
// older than kStaleLockMs was left by a program that ended inside a change and is taken over.
constexpr int kLockAttempts = 240;
constexpr int64_t kLockPauseMs = 25;
constexpr auto kStaleLockAge = std::chrono::seconds(5);

std::filesystem::path LockPathOf(const std::string& path) {
  std::filesystem::path p = PathFromUtf8(path);
  p += ".lock";
  return p;
}

bool LockIsStale(const std::filesystem::path& lock) {
  std::error_code ec;
  auto written = std::filesystem::last_write_time(lock, ec);
  if (ec) return false;
  return std::filesystem::file_time_type::clock::now() - written > kStaleLockAge;
}

// Holds the lock between programs for one read-modify-replace of the file.
class TFileChangeLock {
 public:
  TFileChangeLock(const std::string& path, const TIniFile::TPause& pause) : FLock(LockPathOf(path)) {
    namespace fs = std::filesystem;
    for (int attempt = 1;; ++attempt) {
      std::error_code ec;
      if (fs::create_directory(FLock, ec)) return;
      // "Exists" also comes back when the holder removed the lock just after our attempt. Any other
      // error (folder missing or not writable) means the write cannot happen either.
      if (ec && ec != std::errc::file_exists) RaiseWriteError(path);
      if (LockIsStale(FLock)) {
        fs::remove(FLock, ec);
        continue;
      }
      if (attempt >= kLockAttempts) RaiseWriteError(path);
      pause(kLockPauseMs);
    }
  }
  ~TFileChangeLock() {
    std::error_code ec;
    std::filesystem::remove(FLock, ec);
  }
  TFileChangeLock(const TFileChangeLock&) = delete;
  TFileChangeLock& operator=(const TFileChangeLock&) = delete;

 private:
  std::filesystem::path FLock;
};

// The lines to change: none for a missing file; a file that exists but stays unreadable is never
// replaced (its settings would be lost), the change fails instead.
std::vector<std::string> LoadLinesForChange(const std::string& path, const TIniFile::TPause& pause) {
  std::vector<std::string> lines;
  for (int attempt = 1;; ++attempt) {
    if (LoadLines(path, lines) != TLoad::Unreadable) return lines;
    if (attempt >= kBusyAttempts) RaiseWriteError(path);
    pause(kBusyPauseMs);
  }
}

// A temporary name of its own for every writer, in the file's folder (so the rename stays on one
// volume and replaces the file in one step).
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

void SaveLines(const std::string& path, const std::vector<std::string>& lines, const TIniFile::TPause& pause) {
  namespace fs = std::filesystem;
  fs::path target = PathFromUtf8(path);
  fs::path tmp = TempPathFor(target);
  bool ok = false;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (out) {
      for (const auto& l : lines) out << l << "\r\n";
      out.flush();
      ok = bool(out);
    }
  }
  if (ok) {
    for (int attempt = 1;; ++attempt) {
      std::error_code ec;
      fs::rename(tmp, target, ec);
      ok = !ec;
      if (ok || attempt >= kBusyAttempts) break;
      pause(kBusyPauseMs);
    }
  }
  if (!ok) {
    std::error_code ec;
    fs::remove(tmp, ec);
    RaiseWriteError(path);
  }
}

bool HasLineBreak(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

}  // namespace

TIniFile::TIniFile(std::string path, TPause pause) : FFileName(std::move(path)), FPause(std::move(pause)) {
  if (!FPause) FPause = [](int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  std::lock_guard<std::mutex> g(FileLock());
  auto v = Lookup(FFileName, section, key);
  return v ? *v : def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  std::lock_guard<std::mutex> g(FileLock());
  auto v = Lookup(FFileName, section, key);
  int r;
  if (v && TryStrToInt(*v, r)) return r;
  return def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::lock_guard<std::mutex> g(FileLock());
  std::vector<std::string> lines = LoadLines(FFileName);
  std::vector<std::string> keys;
  size_t b, e;
  if (!FindSection(lines, section, b, e)) return keys;
  for (size_t i = b; i < e; ++i) {
    std::string k;
    if (SplitKeyLine(lines[i], &k, nullptr)) keys.push_back(k);
  }
  return keys;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // A line break would end the line early and write lines of its own (a forged section or key).
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) RaiseWriteError(FFileName);
  std::lock_guard<std::mutex> g(FileLock());
  TFileChangeLock change(FFileName, FPause);
  std::vector<std::string> lines = LoadLinesForChange(FFileName, FPause);
  size_t b, e;
  if (!FindSection(lines, section, b, e)) {
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
    lines.push_back("[" + section + "]");
    lines.push_back(key + "=" + value);
  } else if (auto i = FindKey(lines, b, e, key)) {
    std::string oldKey;
    SplitKeyLine(lines[*i], &oldKey, nullptr);
    lines[*i] = oldKey + "=" + value;
  } else {
    size_t at = e;
    while (at > b && Trim(lines[at - 1]).empty()) --at;  // keep the blank line before the next section
    lines.insert(lines.begin() + at, key + "=" + value);
  }
  SaveLines(FFileName, lines, FPause);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  std::lock_guard<std::mutex> g(FileLock());
  TFileChangeLock change(FFileName, FPause);
  std::vector<std::string> lines = LoadLinesForChange(FFileName, FPause);
  size_t b, e;
  if (!FindSection(lines, section, b, e)) return;
  bool changed = false;
  while (auto i = FindKey(lines, b, e, key)) {
    lines.erase(lines.begin() + *i);
    --e;
    changed = true;
  }
  if (changed) SaveLines(FFileName, lines, FPause);
}

}  // namespace vantrel
