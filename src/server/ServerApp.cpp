#include "server/ServerApp.h"

#include "core/serverbase/VantrelQXUtils.h"
#include "core/shell/ApplicationErrors.h"
#include "server/DiagnosticsForm.h"
#include "win32/Win32Text.h"

namespace vantrel {

TServerApp& TServerApp::Get() {
  static TServerApp app;
  return app;
}

TIniFile TServerApp::Settings() { return TIniFile(GetSettingsFileName(FFacts)); }

std::string TServerApp::SettingsFolder() { return GetSettingsFolder(FFacts); }

HICON TServerApp::Icon() {
  if (FIcon) return FIcon;
  // A round deep-red badge with a white "V", drawn once.
  const int size = 32;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP color = CreateCompatibleBitmap(screen, size, size);
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(dc, mask);
  PatBlt(dc, 0, 0, size, size, WHITENESS);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Ellipse(dc, 0, 0, size, size);
  SelectObject(dc, color);
  PatBlt(dc, 0, 0, size, size, BLACKNESS);
  HBRUSH red = CreateSolidBrush(RGB(0xC1, 0x03, 0x00));
  HGDIOBJ oldBrush = SelectObject(dc, red);
  Ellipse(dc, 0, 0, size, size);
  HPEN pen = CreatePen(PS_SOLID, 4, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, 9, 8, nullptr);
  LineTo(dc, 16, 24);
  LineTo(dc, 23, 8);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SelectObject(dc, old);
  DeleteObject(pen);
  DeleteObject(red);
  ICONINFO ii{TRUE, 0, 0, mask, color};
  FIcon = CreateIconIndirect(&ii);
  DeleteObject(color);
  DeleteObject(mask);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return FIcon;
}

TfrmDiagnostics* TServerApp::Diagnostics() const {
  std::lock_guard<std::mutex> g(FDiagnosticsLock);
  return FDiagnostics;
}

void TServerApp::SetDiagnostics(TfrmDiagnostics* d) {
  std::lock_guard<std::mutex> g(FDiagnosticsLock);
  FDiagnostics = d;
}

const TFormContext& TServerApp::FormContext() {
  if (!FFormContext.Icon)
    FFormContext = {.Icon = Icon(), .OnError = [this](const std::exception& e) { ApplicationException(e); }};
  return FFormContext;
}

void TServerApp::LogToDiagnostics(const std::string& text) {
  {
    std::lock_guard<std::mutex> g(FDiagnosticsLock);
    if (!FDiagnostics) return;
    FDiagnostics->AddCommandMessage(text);
  }
  EchoLogLine(text);
}

void TServerApp::LogTether(const std::string& text) {
  {
    std::lock_guard<std::mutex> g(FDiagnosticsLock);
    if (!FDiagnostics) return;
    FDiagnostics->AddTetherMessage(text);
  }
  EchoLogLine(text);
}

void TServerApp::EchoLogLine(const std::string& text) {
  // For tests and support: VANTREL_DIAGNOSTICS_ECHO names a file that receives every log line too.
  static const std::wstring path = [] {
    wchar_t buf[1024] = {};
    DWORD n = GetEnvironmentVariableW(L"VANTREL_DIAGNOSTICS_ECHO", buf, 1024);
    return n && n < 1024 ? std::wstring(buf, n) : std::wstring();
  }();
  if (path.empty()) return;
  std::lock_guard<std::mutex> g(FEchoLock);
  HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  std::string line = text + "\r\n";
  DWORD written = 0;
  WriteFile(f, line.data(), DWORD(line.size()), &written, nullptr);
  CloseHandle(f);
}

void TServerApp::ApplicationException(const std::exception& e) {
  std::string text = ApplicationExceptionText(e);
  LogToDiagnostics(text);
  if (ApplicationExceptionShowsBox(e, FIsClosing))
    MessageBoxW(FMainWindow, ToWide(text).c_str(), BoxCaption, MB_OK | MB_TASKMODAL);
}

void TServerApp::SafeCall(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    ApplicationException(e);
  }
}

}  // namespace vantrel
