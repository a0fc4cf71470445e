#include "standin/StandInKeyLog.h"

#include <windows.h>

namespace vantrel::standin {

TKeyLog& KeyLog() {
  static TKeyLog log;
  return log;
}

void TKeyLog::Open(const std::wstring& path) {
  if (!path.empty()) FFile = _wfopen(path.c_str(), L"ab");
}

TKeyLog::~TKeyLog() {
  if (FFile) std::fclose(FFile);
}

void TKeyLog::Key(uint32_t timeMs, bool down, unsigned vk) {
  if (!FFile) return;
  std::fprintf(FFile, "%lu key %s %02X\n", (unsigned long)timeMs, down ? "down" : "up", vk & 0xFF);
  std::fflush(FFile);
}

void TKeyLog::Event(const std::string& what) {
  if (!FFile) return;
  std::fprintf(FFile, "%lu event %s\n", (unsigned long)GetTickCount(), what.c_str());
  std::fflush(FFile);
}

}  // namespace vantrel::standin
