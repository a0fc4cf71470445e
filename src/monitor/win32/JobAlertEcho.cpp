#include "monitor/win32/JobAlertEcho.h"

#include <windows.h>

namespace vantrel {

void EchoJobAlert(const std::string& line) {
  static const std::wstring path = [] {
    wchar_t buf[1024] = {};
    const DWORD n = GetEnvironmentVariableW(L"VANTREL_MONITOR_ALERT_ECHO", buf, 1024);
    return n && n < 1024 ? std::wstring(buf, n) : std::wstring();
  }();
  if (path.empty()) return;
  HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(f, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(f);
}

}  // namespace vantrel
