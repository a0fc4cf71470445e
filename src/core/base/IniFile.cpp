#include "core/base/IniFile.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "core/base/Exceptions.h"
#include "core/base/FileReplace.h"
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

// The lines to change: none for a missing file; a file that exists but stays unreadable is never
// replaced (its settings would be lost), the change fails instead.
std::vector<std::string> LoadLinesForChange(const std::string& path, const TIniFile::TPause& pause) {
  std::vector<std::string> lines;
  for (int attempt = 1;; ++attempt) {
    if (LoadLines(path, lines) != TLoad::Unreadable) return lines;
    if (attempt >= kFileBusyAttempts) RaiseWriteError(path);
    pause(kFileBusyPauseMs);
  }
}

void SaveLines(const std::string& path, const std::vector<std::string>& lines, const TIniFile::TPause& pause) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  if (!ReplaceFileInOneStep(path, text, pause)) RaiseWriteError(path);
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
  TFileChangeLock change(FFileName, FPause, [this] { RaiseWriteError(FFileName); });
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
  TFileChangeLock change(FFileName, FPause, [this] { RaiseWriteError(FFileName); });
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
