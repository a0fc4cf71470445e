#include "server/ShortcutUtils.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "core/shell/StartupShortcut.h"
#include "server/ServerApp.h"
#include "win32/Win32Text.h"

namespace vantrel {
namespace {

std::string RunningProgram() {
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
  buf.resize(n);
  return FromWide(buf);
}

std::vector<std::string> RunningArguments() {
  std::vector<std::string> args;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; argv && i < argc; ++i) args.push_back(FromWide(argv[i]));
  if (argv) LocalFree(argv);
  return args;
}

bool SaveLink(const TShortcutSpec& spec) {
  bool comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  bool saved = false;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    link->SetPath(ToWide(spec.Target).c_str());
    link->SetWorkingDirectory(ToWide(spec.WorkingDirectory).c_str());
    link->SetArguments(ToWide(spec.Arguments).c_str());
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      saved = SUCCEEDED(file->Save(ToWide(spec.Path).c_str(), TRUE));
      file->Release();
    }
    link->Release();
  }
  if (comStarted) CoUninitialize();
  return saved;
}

}  // namespace

std::string GetSpecialFolderPath(int folder) {
  PIDLIST_ABSOLUTE pidl = nullptr;
  std::string path;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, folder, &pidl)) && pidl) {
    wchar_t buf[MAX_PATH + 1] = {};
    if (SHGetPathFromIDListW(pidl, buf)) path = FromWide(buf);
    CoTaskMemFree(pidl);
  }
  return path;
}

void CreateShortcut(const std::string& name, int folder) {
  std::string dir = GetSpecialFolderPath(folder);
  TShortcutSpec spec = MakeShortcutSpec(dir, name, RunningProgram(), RunningArguments());
  // An existing shortcut is not touched.
  if (!dir.empty() && GetFileAttributesW(ToWide(spec.Path).c_str()) != INVALID_FILE_ATTRIBUTES) return;
  if (dir.empty() || !SaveLink(spec))
    MessageBoxW(TServerApp::Get().MainWindow(), ToWide(ShortcutFailedText).c_str(), TServerApp::BoxCaption,
                MB_OK | MB_TASKMODAL);
}

void DeleteShortcut(const std::string& name, int folder) {
  std::string dir = GetSpecialFolderPath(folder);
  if (dir.empty()) return;
  DeleteFileW(ToWide(ShortcutPath(dir, name)).c_str());
}

}  // namespace vantrel
