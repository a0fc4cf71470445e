// Test probe: runs one keystroke or device-approval operation through the Windows roles and ends.
//
//   VantrelKeysProbe OPERATION [TEXT]      one command operation (ZeroXY, OpenKeypad, CloseKeypad,
//                                          ToggleKeypad, Escape, PressEnter, MouseDownPosX, MouseUp,
//                                          ExecuteCustomCommand TEXT, ...) for an approved test device
//   VantrelKeysProbe jog OPERATION MS      a jog press, MS milliseconds, then MouseUp
//   VantrelKeysProbe hold OPERATION MS     a jog press, MS milliseconds, then the end of the press's
//                                          connection (ReleaseConnectionKeys)
//   VantrelKeysProbe register ID           RegisterDevice(ID) with the approval box on this program's
//                                          user-interface thread; settings in this program's .ini
//
// Prints the Diagnostics lines as "log: <line>", then "ok", "true"/"false" (ToggleKeypad) or
// "error: <message>"; the exit code is 0 on success.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "core/platform/Clock.h"
#include "core/base/Exceptions.h"
#include "core/base/IniFile.h"
#include "core/serverbase/RunningValues.h"
#include "core/keys/DeviceRegistration.h"
#include "core/keys/KeyCommands.h"
#include "core/methods/ServerMethodList.h"
#include "core/serverbase/SettingsSchema.h"
#include "win32/Win32KeyInjector.h"
#include "win32/Win32Prompts.h"
#include "win32/Win32SystemFacts.h"
#include "win32/Win32Text.h"
#include "win32/Win32UiDispatcher.h"
#include "win32/Win32WindowSystem.h"

using namespace vantrel;

namespace {

const std::string ProbeDevice = "probe-device";

// The keystroke operations that take just a device ID, by remote-method name; nullptr for another.
using TKeyOperation = void (TKeyCommands::*)(const std::string& id, uint64_t connection);
TKeyOperation AsKeyOperation(TKeyOperation op) { return op; }
template <class T>
TKeyOperation AsKeyOperation(T) {
  return nullptr;
}
TKeyOperation FindKeyOperation(const std::string& name) {
#define VANTREL_PROBE_Keys(Name) \
  if (name == #Name) return AsKeyOperation(&TKeyCommands::Name);
#define VANTREL_PROBE_Services(Name)
#define VANTREL_PROBE_METHOD(Name, Params, Result, Check, Renewal, ServedBy) VANTREL_PROBE_##ServedBy(Name)
  VANTREL_SERVER_METHODS(VANTREL_PROBE_METHOD)
#undef VANTREL_PROBE_METHOD
#undef VANTREL_PROBE_Services
#undef VANTREL_PROBE_Keys
  return nullptr;
}

int Register(const std::string& id) {
  TWin32SystemFacts facts;
  TApprovedDevices devices;
  TWin32Prompts prompts;
  TWin32UiDispatcher ui;
  TDeviceRegistration registration(devices, prompts, facts);
  registration.SetSendApproval([&] { ui.Send([&] { registration.ApprovalPrompt(); }); });
  registration.SetErrorHandler([](const std::exception& e) { std::printf("handler: %s\n", e.what()); });
  DWORD uiThread = GetCurrentThreadId();
  std::string result;
  std::thread worker([&] {
    try {
      registration.RegisterDevice(id);
      result = "ok";
    } catch (const std::exception& e) {
      result = std::string("error: ") + e.what();
    }
    PostThreadMessageW(uiThread, WM_QUIT, 0, 0);
  });
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  worker.join();
  std::printf("%s\n", result.c_str());
  return result == "ok" ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: VantrelKeysProbe OPERATION [TEXT] | jog|hold OPERATION MS | register ID\n");
    return 2;
  }
  std::string op = FromWide(argv[1]);
  std::string arg = argc > 2 ? FromWide(argv[2]) : std::string();
  if (op == "register") return Register(arg);

  // An approved test device in a settings file of the probe's own.
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  TIniFile settings(FromWide(temp) + "VantrelKeysProbe-devices.ini");
  settings.WriteString(ServerIni::DevicesSection, ProbeDevice, ProbeDevice);
  TApprovedDevices devices;
  devices.Load(settings);

  TWin32WindowSystem windows;
  TWin32KeyInjector keys;
  TSystemClock clock;
  TRunningValues values;
  if (const char* swap = std::getenv("VANTREL_PROBE_SWAP")) values.Set(ServerIni::SwapXY, std::string(swap) == "1");
  TKeyCommands commands(windows, keys, clock, values, devices, [](const std::string& line) {
    std::printf("log: %s\n", line.c_str());
    std::fflush(stdout);
  });

  std::string device = ProbeDevice;
  if (const char* d = std::getenv("VANTREL_PROBE_DEVICE")) device = d;
  try {
    if (op == "hold" || op == "jog") {
      // A jog press, a wait, then MouseUp ("jog") or the end of the press's connection ("hold").
      TKeyOperation press = FindKeyOperation(arg);
      if (!press) throw Exception("unknown operation " + arg);
      (commands.*press)(device, 7);
      clock.Sleep(argc > 3 ? _wtoi(argv[3]) : 500);
      if (op == "jog") commands.MouseUp(device, 8);
      else commands.ReleaseConnectionKeys(7);
    } else if (op == "ToggleKeypad") {
      std::printf("%s\n", commands.ToggleKeypad(device, 1) ? "true" : "false");
      return 0;
    } else if (op == "ExecuteCustomCommand") {
      commands.ExecuteCustomCommand(device, 1, arg);
    } else {
      TKeyOperation operation = FindKeyOperation(op);
      if (!operation) throw Exception("unknown operation " + op);
      (commands.*operation)(device, 1);
    }
  } catch (const std::exception& e) {
    std::printf("error: %s\n", e.what());
    return 1;
  }
  std::printf("ok\n");
  return 0;
}
