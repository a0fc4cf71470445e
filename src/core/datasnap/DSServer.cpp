#include "core/datasnap/DSServer.h"

#include "core/base/Exceptions.h"
#include "core/datasnap/DSConnections.h"
#include "core/datasnap/DSHTTPService.h"
#include "core/datasnap/DSRestDispatcher.h"
#include "core/datasnap/DSTCPServerTransport.h"

namespace vantrel {

namespace {
uint16_t CheckedPort(int port) {
  if (port < 0 || port > 65535) throw Exception("Invalid port number " + std::to_string(port));
  return uint16_t(port);
}
}  // namespace

TDSServer::TDSServer(std::shared_ptr<TDSMethodTable> table) : FTable(std::move(table)) {}

TDSServer::~TDSServer() { Stop(); }

void TDSServer::Start() {
  if (FStarted) return;
  auto engine = std::make_shared<TDSEngine>(FTable);
  engine->Limits = FLimits;
  engine->OnConnect = FOnConnect;
  engine->OnDisconnect = FOnDisconnect;
  engine->HttpExtension = FHttpExtension;
  engine->HttpSite = FHttpSite;
  uint16_t tcpPort = CheckedPort(FTcpPort);
  auto connections = std::make_shared<TDSConnections>(FLimits);
  auto tcp = std::make_unique<TDSTCPServerTransport>(engine, connections);
  tcp->Start(tcpPort, FBindAddress);
  std::unique_ptr<TDSHTTPService> http;
  if (FHttpPort >= 0) {
    try {
      http = std::make_unique<TDSHTTPService>(engine, connections);
      http->Start(CheckedPort(FHttpPort), FBindAddress);
    } catch (...) {
      tcp->Stop();  // both or neither
      connections->Stop();
      throw;
    }
  }
  std::lock_guard<std::mutex> g(FLock);
  FConnections = std::move(connections);
  FTcp = std::move(tcp);
  FHttp = std::move(http);
  FStarted = true;
}

void TDSServer::Stop() {
  if (!FStarted) return;
  FStarted = false;
  std::shared_ptr<TDSConnections> connections;
  std::unique_ptr<TDSTCPServerTransport> tcp;
  std::unique_ptr<TDSHTTPService> http;
  {
    std::lock_guard<std::mutex> g(FLock);
    connections = std::move(FConnections);
    tcp = std::move(FTcp);
    http = std::move(FHttp);
  }
  if (http) http->Stop();
  if (tcp) tcp->Stop();
  if (connections) connections->Stop();
}

size_t TDSServer::CloseClient(const std::string& clientId) {
  // Held only while the closes are handed out: none of them waits.
  std::lock_guard<std::mutex> g(FLock);
  size_t closed = 0;
  if (FConnections) closed += FConnections->CloseClient(clientId, TDSEndReason::Revoked);
  if (FHttp && FHttp->Rest()) closed += FHttp->Rest()->CloseClient(clientId, TDSEndReason::Revoked);
  return closed;
}

uint16_t TDSServer::ActiveTcpPort() const { return FTcp ? FTcp->LocalPort() : 0; }

size_t TDSServer::ConnectionCount() const { return FConnections ? FConnections->ConnectionCount() : 0; }

size_t TDSServer::ThreadCount() const { return FConnections ? FConnections->ThreadCount() : 0; }

uint16_t TDSServer::ActiveHttpPort() const { return FHttp ? FHttp->LocalPort() : 0; }

}  // namespace vantrel
