#include "core/datasnap/DSServer.h"

#include "core/base/Exceptions.h"
#include "core/datasnap/DSHTTPService.h"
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
  uint16_t tcpPort = CheckedPort(FTcpPort);
  auto tcp = std::make_unique<TDSTCPServerTransport>(engine);
  tcp->Start(tcpPort, FBindAddress);
  std::unique_ptr<TDSHTTPService> http;
  if (FHttpPort >= 0) {
    try {
      http = std::make_unique<TDSHTTPService>(engine);
      http->Start(CheckedPort(FHttpPort), FBindAddress);
    } catch (...) {
      tcp->Stop();  // both or neither
      throw;
    }
  }
  FTcp = std::move(tcp);
  FHttp = std::move(http);
  FStarted = true;
}

void TDSServer::Stop() {
  if (!FStarted) return;
  FStarted = false;
  if (FHttp) FHttp->Stop();
  if (FTcp) FTcp->Stop();
  FHttp.reset();
  FTcp.reset();
}

uint16_t TDSServer::ActiveTcpPort() const { return FTcp ? FTcp->LocalPort() : 0; }

uint16_t TDSServer::ActiveHttpPort() const { return FHttp ? FHttp->LocalPort() : 0; }

}  // namespace vantrel
