#pragma once
// The fake server's three methods served over real sockets by the remote-method engine, on
// 127.0.0.1 and a free port.
#include <memory>

#include "core/datasnap/DSEngine.h"
#include "core/datasnap/DSTCPServerTransport.h"
#include "core/datasnap/DSValue.h"
#include "core/methods/ServerMethodsContract.h"
#include "unit/monitor/FakeMonitorServer.h"

namespace vantrel::test {

class TLoopbackMonitorServer {
 public:
  TLoopbackMonitorServer() : State(TFakeMonitorServer::Make("127.0.0.1", 0)) {
    auto table = std::make_shared<TDSMethodTable>(kServerMethodsClassName, ServerMethodsContract());
    auto state = State;
    table->Bind("GetJobProgress", [state](TDSMethodInstance*, TDSParams& p) {
      std::string crc = p.Text(1);
      std::vector<uint8_t> bytes = state->GetJobProgress("127.0.0.1", 0, p.Text(0), crc);
      p.SetText(1, crc);
      p.SetResult(TDSValue::FromStream(std::move(bytes)));
    });
    table->Bind("GetServerName", [state](TDSMethodInstance*, TDSParams& p) {
      p.SetResult(TDSValue::FromText(state->GetServerName("127.0.0.1", 0)));
    });
    table->Bind("RegisterDevice",
                [state](TDSMethodInstance*, TDSParams& p) { state->RegisterDevice("127.0.0.1", 0, p.Text(0)); });
    FServer = std::make_unique<TDSTCPServerTransport>(std::make_shared<TDSEngine>(table));
    FServer->Start(0, "127.0.0.1");
  }
  ~TLoopbackMonitorServer() {
    State->Release();
    FServer->Stop();
  }
  int Port() const { return FServer->LocalPort(); }

  std::shared_ptr<TFakeMonitorServer> State;

 private:
  std::unique_ptr<TDSTCPServerTransport> FServer;
};

}  // namespace vantrel::test
