#pragma once
// The Windows platform roles of the server and the server core wired to them. Created at program
// load on the user-interface thread, before the main window.
#include <windows.h>

#include <memory>

#include "core/base/SentWorkQueue.h"
#include "core/servercore/ServerCore.h"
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
  // The approval prompts a registering worker hands to the main window; its $0406 handler runs them.
  TSentWorkQueue& Approvals() { return FApprovals; }

 private:
  TWin32WindowSystem FWindows;
  TWin32KeyInjector FKeys;
  TWin32PixelCapture FPixels;
  TWin32UiDispatcher FUi;
  TWin32Prompts FPrompts;
  TSentWorkQueue FApprovals;
  std::unique_ptr<TServerCore> FCore;
};

}  // namespace vantrel
