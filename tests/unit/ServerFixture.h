#pragma once
// The server core on the simulated platform with its hosting started on free ports.
#include <memory>
#include <mutex>
#include <string>

#include "core/base/IniFile.h"
#include "core/methods/ServerConnectionDM.h"
#include "core/serverbase/VantrelQXUtils.h"
#include "serversim/SimServerRig.h"
#include "sim/SimClock.h"
#include "support/LoopbackHttp.h"
#include "unit/TempDir.h"

namespace vantrel::test {

class TServerFixture {
 public:
  TServerFixture() : Rig(Clock, Prompts, Dir.Str(), "SHOPPC") {
    Rig.Roles.LogCommand = [this](const std::string& s) {
      std::lock_guard<std::mutex> g(LogLock);
      Log.push_back(s);
    };
    Rig.Roles.RequestTether = [this] { ++TetherRequests; };
    Rig.Roles.MonitorBlock = [this](bool windows) { return windows ? WindowsBlock : MacBlock; };
    Rig.Start(0);
  }

  void Approve(const std::string& id) { Rig.Approve(id); }
  TDSServer& DS() { return Rig.DS(); }
  int TcpPort() { return Rig.TcpPort(); }
  int HttpPort() { return Rig.HttpPort(); }
  std::unique_ptr<TClientModule1> Client() {
    auto m = std::make_unique<TClientModule1>();
    m->SetHost("127.0.0.1");
    m->SetPort(TcpPort());
    return m;
  }
  // One HTTP/1.1 request on a new connection; returns the whole response.
  std::string Http(const std::string& method, const std::string& path, const std::string& headers = "") {
    return HttpOnce(HttpPort(), method, path, headers);
  }

  TTempDir Dir;
  TVirtualClock Clock;
  TSimPrompts Prompts{TPromptAnswer::No};
  std::mutex LogLock;  // the hold limit's watchdog logs from its own thread
  std::vector<std::string> Log;
  int TetherRequests = 0;
  std::vector<uint8_t> WindowsBlock, MacBlock;
  TSimServerRig Rig;
  TSimSystemFacts& Facts = Rig.Facts;
  TSimWindowSystem& Windows = Rig.Windows;
  TSimKeyboard& Keyboard = Rig.Keyboard;
  TSimPixelCapture& Pixels = Rig.Pixels;
  TThreadUiDispatcher& Ui = Rig.Ui;
  TRunningValues& Running = Rig.Running;
  std::unique_ptr<TServerCore>& Core = Rig.Core;
  std::unique_ptr<IRemoteHosting>& Hosting = Rig.Hosting;
};

}  // namespace vantrel::test
