#pragma once
// The remote-method server: a method table served over the TCP transport and the HTTP (REST)
// service. Start runs both or neither; Stop ends every client connection.
//
//   auto table = std::make_shared<TDSMethodTable>("TMyMethods", methodInfos);
//   table->Bind("GetServerVersion", [](TDSMethodInstance*, TDSParams& p) {
//     p.SetResult(TDSValue::FromInt32(1)); });
//   TDSServer server(table);
//   server.SetOnConnect([](const TDSConnectionEvent&) { /* post "Connected" */ });
//   server.SetTcpPort(330);
//   server.Start();   // throws Exception with the system's message
//
// Start, Stop and the setters are for one thread (the hosting's); the callbacks run on worker
// threads.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/datasnap/DSEngine.h"

namespace vantrel {

class TDSTCPServerTransport;
class TDSHTTPService;
class TDSConnections;

class TDSServer {
 public:
  static constexpr int kDefaultHttpPort = 8888;

  explicit TDSServer(std::shared_ptr<TDSMethodTable> table);
  ~TDSServer();
  TDSServer(const TDSServer&) = delete;
  TDSServer& operator=(const TDSServer&) = delete;

  TDSMethodTable& Methods() { return *FTable; }
  // Bounds and time-outs; read at Start.
  TDSLimits& Limits() { return FLimits; }
  void SetOnConnect(std::function<void(const TDSConnectionEvent&)> f) { FOnConnect = std::move(f); }
  void SetOnDisconnect(std::function<void(const TDSConnectionEvent&)> f) { FOnDisconnect = std::move(f); }

  // Requests outside /datasnap/ and WebSocket upgrades on the HTTP port (DSHttpExtension.h).
  void SetHttpExtension(std::shared_ptr<IDSHttpExtension> e) { FHttpExtension = std::move(e); }
  // The server's own names: HTTP requests for another host or from another web site are refused
  // (DSHttpSite.h). Read at Start.
  void SetHttpSite(TDSHttpSite site) { FHttpSite = std::move(site); }

  // Ports used at the next Start; 0 picks a free port (for tests), HTTP port -1 runs no HTTP service.
  void SetTcpPort(int port) { FTcpPort = port; }
  int TcpPort() const { return FTcpPort; }
  void SetHttpPort(int port) { FHttpPort = port; }
  int HttpPort() const { return FHttpPort; }
  // Address to listen on; empty = every interface.
  void SetBindAddress(std::string a) { FBindAddress = std::move(a); }

  // Starts both transports; on failure neither listens and an Exception with the system's
  // message is thrown. Does nothing when already started.
  void Start();
  // Stops both transports and ends every client connection.
  void Stop();
  bool Started() const { return FStarted; }
  // Ports actually bound while started (useful with port 0).
  uint16_t ActiveTcpPort() const;
  uint16_t ActiveHttpPort() const;
  // Ends every TCP connection, REST session and tunnel session whose instance names this client
  // (TDSMethodInstance::ClientId, letter case aside), with reason Revoked; returns how many. A call
  // running in one of them may finish, but nothing more is served on it. Does not wait; any thread.
  size_t CloseClient(const std::string& clientId);
  // Client connections of both transports, and the threads serving them, while started.
  size_t ConnectionCount() const;
  size_t ThreadCount() const;

 private:
  std::shared_ptr<TDSMethodTable> FTable;
  TDSLimits FLimits;
  std::function<void(const TDSConnectionEvent&)> FOnConnect, FOnDisconnect;
  std::shared_ptr<IDSHttpExtension> FHttpExtension;
  TDSHttpSite FHttpSite;
  int FTcpPort = 0;
  int FHttpPort = kDefaultHttpPort;
  std::string FBindAddress;
  bool FStarted = false;
  std::mutex FLock;  // the parts below: set by Start and Stop, used by CloseClient
  std::shared_ptr<TDSConnections> FConnections;
  std::unique_ptr<TDSTCPServerTransport> FTcp;
  std::unique_ptr<TDSHTTPService> FHttp;
};

}  // namespace vantrel
