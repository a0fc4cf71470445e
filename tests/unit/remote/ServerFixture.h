#pragma once
// The server core on the simulated platform with its hosting started on free ports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/base/IniFile.h"
#include "core/serverbase/VantrelQXUtils.h"
#include "core/datasnap/ServerConnectionDM.h"
#include "core/servercore/ServerCore.h"
#include "core/remote/ServerHTTPDM.h"
#include "sim/SimClock.h"
#include "sim/SimKeyboard.h"
#include "sim/SimPixelCapture.h"
#include "sim/SimPlatform.h"
#include "sim/SimWindowSystem.h"
#include "unit/TempDir.h"

namespace vantrel::test {

class TServerFixture {
 public:
  TServerFixture() : Facts(Dir.Str(), "VantrelProServer.exe", "SHOPPC"), Keyboard(Clock) {
    Running.LoadFrom(TIniFile(GetSettingsFileName(Facts)));
    TServerRoles roles;
    roles.Facts = &Facts;
    roles.Clock = &Clock;
    roles.Windows = &Windows;
    roles.Keys = &Keyboard;
    roles.Pixels = &Pixels;
    roles.Ui = &Ui;
    roles.Prompts = &Prompts;
    roles.Running = &Running;
    roles.LogCommand = [this](const std::string& s) {
      std::lock_guard<std::mutex> g(LogLock);
      Log.push_back(s);
    };
    roles.RequestTether = [this] { ++TetherRequests; };
    roles.MonitorBlock = [this](bool windows) { return windows ? WindowsBlock : MacBlock; };
    roles.PathSeparator = '/';
    roles.HttpPort = 0;
    roles.AllowAnyPort = true;
    Core = std::make_unique<TServerCore>(roles);
    Hosting = Core->CreateHosting();
    Hosting->SetPort(0);
    Hosting->Start();
  }
  ~TServerFixture() {
    if (Hosting) Hosting->Stop();
  }

  void Approve(const std::string& id) {
    TIniFile(GetSettingsFileName(Facts)).WriteString("Devices", id, id);
    Core->LoadApprovedDevices();
  }
  TDSServer& DS() { return dynamic_cast<TdtmdlServerHTTP&>(*Hosting).DSServer1(); }
  int TcpPort() { return DS().ActiveTcpPort(); }
  int HttpPort() { return DS().ActiveHttpPort(); }
  std::unique_ptr<TClientModule1> Client() {
    auto m = std::make_unique<TClientModule1>();
    m->SetHost("127.0.0.1");
    m->SetPort(TcpPort());
    return m;
  }
  // One HTTP/1.1 request on a new connection; returns the whole response.
  std::string Http(const std::string& method, const std::string& path) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(HttpPort()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(s);
      return {};
    }
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    (void)!write(s, req.data(), req.size());
    std::string resp;
    char buf[4096];
    ssize_t n;
    while ((n = read(s, buf, sizeof buf)) > 0) resp.append(buf, size_t(n));
    close(s);
    return resp;
  }

  TTempDir Dir;
  TVirtualClock Clock;
  TSimSystemFacts Facts;
  TSimWindowSystem Windows;
  TSimKeyboard Keyboard;
  TSimPixelCapture Pixels;
  TThreadUiDispatcher Ui;
  TSimPrompts Prompts{TPromptAnswer::No};
  TRunningValues Running;
  std::mutex LogLock;  // the hold limit's watchdog logs from its own thread
  std::vector<std::string> Log;
  int TetherRequests = 0;
  std::vector<uint8_t> WindowsBlock, MacBlock;
  std::unique_ptr<TServerCore> Core;
  std::unique_ptr<IRemoteHosting> Hosting;
};

}  // namespace vantrel::test
