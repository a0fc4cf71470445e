#pragma once
// The server's running settings values (every row of ServerIni::Rows): loaded at start-up, changed
// by the Properties dialog on the user-interface thread, read by remote-method worker threads. A
// reader always gets a whole value; before loading, each is its default.
#include <mutex>
#include <string>

#include "core/serverbase/SettingValues.h"

namespace vantrel {

class TIniFile;

class TRunningValues {
 public:
  int Get(const TIntSetting& s) const;
  bool Get(const TBoolSetting& s) const;
  std::string Get(const TTextSetting& s) const;
  void Set(const TIntSetting& s, int v);
  void Set(const TBoolSetting& s, bool v);
  void Set(const TTextSetting& s, const std::string& v);
  TSettingValue At(int row) const;
  void SetAt(int row, const TSettingValue& v);

  // Every row from the file (LoadSettings).
  void LoadFrom(const TIniFile& ini);

 private:
  mutable std::mutex FLock;
  TSettingValues FValues;
};

}  // namespace vantrel
