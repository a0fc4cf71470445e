#include "core/serverbase/RunningValues.h"

namespace vantrel {

int TRunningValues::Get(const TIntSetting& s) const {
  std::lock_guard<std::mutex> g(FLock);
  return FValues.Get(s);
}

bool TRunningValues::Get(const TBoolSetting& s) const {
  std::lock_guard<std::mutex> g(FLock);
  return FValues.Get(s);
}

std::string TRunningValues::Get(const TTextSetting& s) const {
  std::lock_guard<std::mutex> g(FLock);
  return FValues.Get(s);
}

void TRunningValues::Set(const TIntSetting& s, int v) {
  std::lock_guard<std::mutex> g(FLock);
  FValues.Set(s, v);
}

void TRunningValues::Set(const TBoolSetting& s, bool v) {
  std::lock_guard<std::mutex> g(FLock);
  FValues.Set(s, v);
}

void TRunningValues::Set(const TTextSetting& s, const std::string& v) {
  std::lock_guard<std::mutex> g(FLock);
  FValues.Set(s, v);
}

TSettingValue TRunningValues::At(int row) const {
  std::lock_guard<std::mutex> g(FLock);
  return FValues.At(row);
}

void TRunningValues::SetAt(int row, const TSettingValue& v) {
  std::lock_guard<std::mutex> g(FLock);
  FValues.SetAt(row, v);
}

void TRunningValues::LoadFrom(const TIniFile& ini) {
  TSettingValues loaded = LoadSettings(ini);
  std::lock_guard<std::mutex> g(FLock);
  FValues = std::move(loaded);
}

}  // namespace vantrel
