#pragma once
// The Windows platform roles of the server and the server core wired to them. Created at program
// load on the user-interface thread, before the main window.
#include <windows.h>

#include <memory>

#include "core/base/SentWorkQueue.h"
#include "core/keys/KeyGuard.h"
#include "core/servercore/ServerCore.h"
#include "server/KeyGuardProcess.h"
#include "win32/Win32HttpPost.h"
#include "win32/Win32KeyInjector.h"
#include "win32/Win32PixelCapture.h"
#include "win32/Win32Prompts.h"
#include "win32/Win32UiDispatcher.h"
#include "win32/Win32WindowSystem.h"

namespace vantrel {

class TServerPlatform {
 public:
  TServerPlatform();
  static TServerPlatform& Get();  // the one instance (set by the constructor)
  TServerCore& Core() { return *FCore; }
  IUiDispatcher& Ui() { return FUi; }
  IWindowSystem& Windows() { return FWindows; }
  // The approval prompts a registering worker hands to the main window; its $0406 handler runs them.
  TSentWorkQueue& Approvals() { return FApprovals; }
  // The process that releases the server's keys should the server end without its orderly exit.
  TKeyGuardProcess& KeyGuard() { return FKeyGuard; }

 private:
  TWin32WindowSystem FWindows;
  TWin32KeyInjector FKeys;
  TKeyGuardProcess FKeyGuard;
  TKeyGuardInjector FGuardedKeys{FKeys, FKeyGuard.Block()};  // every key event goes through the guard's record
  TWin32PixelCapture FPixels;
  TWin32UiDispatcher FUi;
  TWin32Prompts FPrompts;
  TWin32HttpPost FHttp;
  TSentWorkQueue FApprovals;
  std::unique_ptr<TServerCore> FCore;
};

}  // namespace vantrel
