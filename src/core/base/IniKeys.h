#pragma once
// A settings key named once with its section, type and default, so readers and writers of one
// file cannot drift apart: ReadValue(ini, SomeKey) instead of a section and key spelled at each use.
// Keys whose default depends on the moment (a window's current bounds) are a plain TIniKey.
#include <string>

#include "core/base/IniFile.h"

namespace vantrel {

struct TIniKey {
  const char* Section;
  const char* Name;
};
struct TIntKey : TIniKey {
  int Default;
};
struct TBoolKey : TIniKey {
  bool Default;
};
struct TTextKey : TIniKey {
  const char* Default;
};

inline int ReadValue(const TIniFile& ini, const TIntKey& k) { return ini.ReadInteger(k.Section, k.Name, k.Default); }
inline bool ReadValue(const TIniFile& ini, const TBoolKey& k) { return ini.ReadBool(k.Section, k.Name, k.Default); }
inline std::string ReadValue(const TIniFile& ini, const TTextKey& k) {
  return ini.ReadString(k.Section, k.Name, k.Default);
}
inline int ReadValue(const TIniFile& ini, const TIniKey& k, int def) { return ini.ReadInteger(k.Section, k.Name, def); }

inline void WriteValue(TIniFile& ini, const TIntKey& k, int v) { ini.WriteInteger(k.Section, k.Name, v); }
inline void WriteValue(TIniFile& ini, const TBoolKey& k, bool v) { ini.WriteBool(k.Section, k.Name, v); }
inline void WriteValue(TIniFile& ini, const TTextKey& k, const std::string& v) {
  ini.WriteString(k.Section, k.Name, v);
}
inline void WriteValue(TIniFile& ini, const TIniKey& k, int v) { ini.WriteInteger(k.Section, k.Name, v); }

}  // namespace vantrel
