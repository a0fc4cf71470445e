#pragma once
// INI settings file that is opened, read or written and closed on every use; nothing is cached.
//
// Format: "[Section]" lines followed by "key=value" lines. Section and key names are matched
// without regard to ASCII letter case; the first match wins. Values are trimmed of surrounding
// blanks when read and written unchanged. Integers are decimal with an optional sign; anything else
// reads as the default. Booleans are written as 1/0 and read as "integer other than 0".
//
// Encoding: UTF-8 without a byte-order mark, so any text (a non-ASCII window title, say) round-trips.
// A file that starts with a UTF-8 or UTF-16LE byte-order mark (edited by hand) is read too; the next
// write stores it as UTF-8.
//
// A write never leaves a truncated file: the new content goes to a temporary file of its own in the
// same folder, which then replaces the old one. Programs sharing one file (two monitors started from
// one folder) take turns: a folder "<file>.lock" beside the file is held around each
// read-modify-replace (both: FileReplace.h). A write or delete on a file that exists but cannot be read changes nothing
// (rewriting it from what could be read would drop every other key): after a short retry, for a
// program that holds the file for a moment, it fails like any refused write, with EIniFileException
// "Unable to write to <path>"; so do line breaks in a section, key or value. Reading such a file
// gives the defaults. Each single read or write is atomic within the process.
//
// Waits (retries, a busy lock) go through the pause given to the constructor; tests pass one that
// does not sleep.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantrel {

class TIniFile {
 public:
  using TPause = std::function<void(int64_t ms)>;
  // pause: waits between retries; empty for a real sleep.
  explicit TIniFile(std::string path, TPause pause = {});
  const std::string& FileName() const { return FFileName; }

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  // Key names of one section, in file order (empty when the section or file is missing).
  std::vector<std::string> ReadSection(const std::string& section) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void DeleteKey(const std::string& section, const std::string& key);

 private:
  std::string FFileName;
  TPause FPause;
};

}  // namespace vantrel
