#pragma once
// The server core wired to the simulated platform: window system, keyboard, pixel source and user-
// interface thread of the simulation, the running values and the remote-method hosting. One rig
// serves the native server (VantrelServerSim), the unit tests and the benchmarks; each sets the
// roles it cares about (log, notices, monitor blocks) before Start.
#include <memory>
#include <optional>
#include <string>

#include "core/platform/Clock.h"
#include "core/remote/ServerHTTPDM.h"
#include "core/servercore/ServerCore.h"
#include "sim/SimKeyboard.h"
#include "sim/SimPixelCapture.h"
#include "sim/SimPlatform.h"
#include "sim/SimWindowSystem.h"
#include "serversim/CurlHttpPost.h"

namespace vantrel {

class TSimServerRig {
 public:
  // The settings folder lives below root; prompts answer the approval questions.
  TSimServerRig(IClock& clock, IPrompts& prompts, const std::string& root, const std::string& computerName);
  ~TSimServerRig();
  TSimServerRig(const TSimServerRig&) = delete;
  TSimServerRig& operator=(const TSimServerRig&) = delete;

  // Creates the core, loads the approved devices and runs TServerCore::StartUp: the running values,
  // then the hosting on tcpPort (0: any free port; none: Settings "V2IP") and Roles.HttpPort.
  // Throws when the service cannot start; Core and the stopped Hosting stay.
  void Start(std::optional<int> tcpPort);

  // The program's exit, in its order: pending calls ended (TServerCore::BeginShutdown), the hosting
  // stopped and destroyed, then at most boundMs for calls still running (TServerCore::WaitForCalls).
  // True when none is left, so the core may go. The destructor does this when nothing did before
  // and ends the process when a call outlives the bound, rather than free what it uses.
  bool Shutdown(int64_t boundMs = TServerCore::ExitCallsBoundMs);

  // Approves a device ID in the settings file and reloads the list.
  void Approve(const std::string& id);
  std::string SettingsFileName();
  TDSServer& DS() { return dynamic_cast<TdtmdlServerHTTP&>(*Hosting).DSServer1(); }
  int TcpPort() { return DS().ActiveTcpPort(); }
  int HttpPort() { return DS().ActiveHttpPort(); }

  TSimSystemFacts Facts;
  TSimWindowSystem Windows;
  TSimKeyboard Keyboard;
  TSimPixelCapture Pixels;
  TThreadUiDispatcher Ui;
  TRunningValues Running;
  TCurlHttpPost Http;
  TServerRoles Roles;  // complete but for the optional callbacks; change before Start
  std::unique_ptr<TServerCore> Core;
  std::unique_ptr<IRemoteHosting> Hosting;
};

}  // namespace vantrel
