#pragma once
// TdtmdlServerHTTP: the remote-method hosting module. The served class over the TCP transport (port
// set before each start; Settings "V2IP") and the HTTP service on port 8888; connect and disconnect
// notices (who, from where, why it ended) for the server's logs.
#include <functional>
#include <memory>
#include <string>

#include "core/datasnap/DSServer.h"
#include "core/shell/RemoteHosting.h"

namespace vantrel {

class TdtmdlServerHTTP : public IRemoteHosting {
 public:
  static constexpr int DesignTcpPort = 9120;  // always replaced before a start

  using TConnectionNotice = std::function<void(bool connected, const TDSConnectionEvent& e)>;
  TdtmdlServerHTTP(std::shared_ptr<TDSMethodTable> table, TConnectionNotice onConnection,
                   int httpPort = TDSServer::kDefaultHttpPort);
  ~TdtmdlServerHTTP() override;

  void SetPort(int port) override;
  int Port() const override;
  void Start() override;
  void Stop() override;
  bool IsStarted() const override;

  TDSServer& DSServer1() { return *FServer; }
  // Ends every connection and session whose calls named this device ID (TDSServer::CloseClient).
  // Any thread.
  size_t CloseClient(const std::string& deviceId) { return FServer->CloseClient(deviceId); }
  // Runs first when the module is destroyed (the server core's list of live modules).
  void SetOnDestroy(std::function<void()> f) { FOnDestroy = std::move(f); }
  // Tests and the command-line server may ask for port 0 (any free port).
  void SetAllowAnyPort(bool v) { FAllowAnyPort = v; }

 private:
  std::unique_ptr<TDSServer> FServer;
  bool FAllowAnyPort = false;
  std::function<void()> FOnDestroy;
};

}  // namespace vantrel
