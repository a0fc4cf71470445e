// Windows helper of the installer test.
//   VantrelInstallerProbe.exe link <file.lnk>   prints the link's target, arguments and working
//                                               folder, one per line (exit 1 when it cannot be read)
//   VantrelInstallerProbe.exe mklink <file.lnk> <target> <arguments> <working folder>
//                                               saves such a link (exit 1 when it cannot)
//   VantrelInstallerProbe.exe version <file.exe> prints the file's version resource:
//                                               FileVersion and ProductVersion strings, one per line
//   VantrelInstallerProbe.exe acl <path>        prints the owner and access list of a file or folder
//                                               as the system reads them back, in SDDL ("O:...D:...")
// Copied into a prefix as system32\netsh.exe it stands in for that system tool (Wine's is a stub):
// it appends its arguments to C:\netsh-calls.txt and succeeds.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

int RecordCall(const std::wstring& tool) {
  // The arguments exactly as received: the command line after the program name.
  std::wstring line = GetCommandLineW();
  size_t i = 0;
  if (!line.empty() && line[0] == L'"') {
    i = line.find(L'"', 1);
    i = i == std::wstring::npos ? line.size() : i + 1;
  } else {
    while (i < line.size() && line[i] != L' ') ++i;
  }
  while (i < line.size() && line[i] == L' ') ++i;
  std::string text = Utf8(line.substr(i)) + "\n";
  std::wstring log = L"C:\\" + tool + L"-calls.txt";
  HANDLE f = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(f, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(f);
  std::printf("Ok.\n");
  return 0;
}

int MakeLink(wchar_t** argv) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  int rc = 1;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->SetPath(argv[3])) && SUCCEEDED(link->SetArguments(argv[4])) &&
      SUCCEEDED(link->SetWorkingDirectory(argv[5])) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Save(argv[2], TRUE)))
    rc = 0;
  if (file) file->Release();
  if (link) link->Release();
  CoUninitialize();
  return rc;
}

int ReadLink(const wchar_t* path) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  int rc = 1;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(path, STGM_READ))) {
    wchar_t target[MAX_PATH] = {}, args[1024] = {}, dir[MAX_PATH] = {};
    link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetArguments(args, 1024);
    link->GetWorkingDirectory(dir, MAX_PATH);
    std::printf("%s\n%s\n%s\n", Utf8(target).c_str(), Utf8(args).c_str(), Utf8(dir).c_str());
    rc = 0;
  }
  if (file) file->Release();
  if (link) link->Release();
  CoUninitialize();
  return rc;
}

int PrintVersion(const wchar_t* path) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (!size) return 1;
  std::string data(size, '\0');
  if (!GetFileVersionInfoW(path, 0, size, data.data())) return 1;
  for (const wchar_t* key :
       {L"\\StringFileInfo\\040904B0\\FileVersion", L"\\StringFileInfo\\040904B0\\ProductVersion"}) {
    wchar_t* value = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(data.data(), key, reinterpret_cast<void**>(&value), &len) || !value) return 1;
    std::printf("%s\n", Utf8(value).c_str());
  }
  return 0;
}

int PrintAccess(const wchar_t* path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (GetNamedSecurityInfoW(path, SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return 1;
  wchar_t* text = nullptr;
  const bool ok = ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, what, &text, nullptr);
  if (ok) std::printf("%s\n", Utf8(text).c_str());
  LocalFree(text);
  LocalFree(sd);
  return ok ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring name = self;
  name = name.substr(name.find_last_of(L"\\/") + 1);
  if (lstrcmpiW(name.c_str(), L"netsh.exe") == 0) return RecordCall(L"netsh");
  if (argc == 3 && std::wstring(argv[1]) == L"link") return ReadLink(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"version") return PrintVersion(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"acl") return PrintAccess(argv[2]);
  if (argc == 6 && std::wstring(argv[1]) == L"mklink") return MakeLink(argv);
  std::fprintf(
      stderr,
      "usage: VantrelInstallerProbe link <file.lnk> | mklink <file.lnk> <target> <args> <dir> | version <file.exe> | "
      "acl <path>\n");
  return 2;
}
