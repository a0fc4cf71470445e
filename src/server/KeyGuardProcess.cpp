#include "server/KeyGuardProcess.h"

#include <shellapi.h>

#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "win32/Win32KeyInjector.h"

namespace vantrel {
namespace {

constexpr const wchar_t* GuardSwitch = L"--vantrel-key-guard";

HANDLE Inheritable(HANDLE h) {
  if (h) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return h;
}

std::wstring HandleText(HANDLE h) { return std::to_wstring(reinterpret_cast<uintptr_t>(h)); }

HANDLE HandleFrom(const wchar_t* text) {
  wchar_t* end = nullptr;
  unsigned long long v = std::wcstoull(text, &end, 10);
  if (!end || *end || end == text) return nullptr;
  return reinterpret_cast<HANDLE>(uintptr_t(v));
}

int RunGuard(HANDLE server, HANDLE mapping, HANDLE orderly) {
  auto* block = static_cast<const TKeyGuardBlock*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(TKeyGuardBlock)));
  if (!block) return 1;
  // The event first: after an orderly exit the process may have ended too by the time this looks.
  HANDLE waits[2] = {orderly, server};
  DWORD r = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  if (r != WAIT_OBJECT_0 && r != WAIT_OBJECT_0 + 1) return 1;
  TWin32KeyInjector keys;
  ReleaseGuardedKeys(*block, r == WAIT_OBJECT_0, keys);
  return 0;
}

}  // namespace

TKeyGuardProcess::TKeyGuardProcess() {
  FMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(TKeyGuardBlock), nullptr);
  void* view = FMapping ? MapViewOfFile(FMapping, FILE_MAP_WRITE, 0, 0, sizeof(TKeyGuardBlock)) : nullptr;
  FBlock = view ? new (view) TKeyGuardBlock{} : &FLocalBlock;
  FOrderly = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

TKeyGuardProcess::~TKeyGuardProcess() {
  StopWatch();
  if (FBlock != &FLocalBlock) UnmapViewOfFile(FBlock);
  for (HANDLE h : {FMapping, FOrderly, FGuard, FStopWatch})
    if (h) CloseHandle(h);
}

bool TKeyGuardProcess::Start() {
  if (FGuard || FBlock == &FLocalBlock || !FOrderly) return false;
  return StartGuard();
}

bool TKeyGuardProcess::StartGuard() {
  HANDLE self = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE, 0))
    return false;
  HANDLE handles[3] = {self, Inheritable(FMapping), Inheritable(FOrderly)};
  wchar_t exe[MAX_PATH * 2] = {};
  GetModuleFileNameW(nullptr, exe, DWORD(std::size(exe)));
  std::wstring cmd = L"\"" + std::wstring(exe) + L"\" " + GuardSwitch;
  for (HANDLE h : handles) cmd += L" " + HandleText(h);

  // Exactly these three handles are inherited, nothing else the process may have open.
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attrs(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrs.data());
  bool ok =
      InitializeProcThreadAttributeList(list, 1, 0, &size) &&
      UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles, nullptr, nullptr);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  // No busy cursor while it starts; it has no window to show.
  si.StartupInfo.dwFlags = STARTF_FORCEOFFFEEDBACK;
  si.lpAttributeList = list;
  PROCESS_INFORMATION pi{};
  ok = ok && CreateProcessW(exe, cmd.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW,
                            nullptr, nullptr, &si.StartupInfo, &pi);
  if (list && size) DeleteProcThreadAttributeList(list);
  SetHandleInformation(FMapping, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(FOrderly, HANDLE_FLAG_INHERIT, 0);
  CloseHandle(self);
  if (!ok) return false;
  CloseHandle(pi.hThread);
  FGuard = pi.hProcess;
  FGuardStartedMs = GetTickCount();
  return true;
}

void TKeyGuardProcess::Watch(TOnGuardEnded onEnded) {
  if (!FGuard || FWatch.joinable()) return;
  FStopWatch = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!FStopWatch) return;
  FOnEnded = std::move(onEnded);
  FWatch = std::thread([this] { WatchGuard(); });
}

void TKeyGuardProcess::WatchGuard() {
  bool failing = false;
  for (;;) {
    if (FGuard) {
      HANDLE waits[2] = {FStopWatch, FGuard};
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;  // stopped
      CloseHandle(FGuard);
      FGuard = nullptr;
      // A guard that ends as soon as it starts is not started again more than once a second.
      const DWORD ran = GetTickCount() - FGuardStartedMs;
      if (ran < RestartGapMs && WaitForSingleObject(FStopWatch, RestartGapMs - ran) == WAIT_OBJECT_0) return;
    } else if (WaitForSingleObject(FStopWatch, RetryMs) == WAIT_OBJECT_0) {
      return;
    }
    const bool started = StartGuard();
    if ((started || !failing) && FOnEnded) FOnEnded(started);
    failing = !started;
  }
}

void TKeyGuardProcess::StopWatch() {
  if (!FWatch.joinable()) return;
  SetEvent(FStopWatch);
  FWatch.join();
}

void TKeyGuardProcess::EndQuietly() {
  StopWatch();  // so the guard's quiet end is not taken for a loss
  if (FOrderly) SetEvent(FOrderly);
  if (FGuard) WaitForSingleObject(FGuard, GuardEndWaitMs);
}

std::optional<int> TKeyGuardProcess::RunIfGuard() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return std::nullopt;
  std::optional<int> result;
  if (argc == 5 && std::wcscmp(argv[1], GuardSwitch) == 0) {
    HANDLE server = HandleFrom(argv[2]), mapping = HandleFrom(argv[3]), orderly = HandleFrom(argv[4]);
    result = server && mapping && orderly ? RunGuard(server, mapping, orderly) : 1;
  }
  LocalFree(argv);
  return result;
}

}  // namespace vantrel
