#include "core/remote/ServerHTTPDM.h"

#include "core/base/Exceptions.h"

namespace vantrel {

TdtmdlServerHTTP::TdtmdlServerHTTP(std::shared_ptr<TDSMethodTable> table, TConnectionNotice onConnection, int httpPort)
    : FServer(std::make_unique<TDSServer>(std::move(table))) {
  FServer->SetTcpPort(DesignTcpPort);
  FServer->SetHttpPort(httpPort);
  if (!onConnection) return;
  FServer->SetOnConnect([onConnection](const TDSConnectionEvent& e) { onConnection(true, e); });
  FServer->SetOnDisconnect([onConnection](const TDSConnectionEvent& e) { onConnection(false, e); });
}

TdtmdlServerHTTP::~TdtmdlServerHTTP() {
  if (FOnDestroy) FOnDestroy();
  try {
    FServer->Stop();
  } catch (...) {}
}

void TdtmdlServerHTTP::SetPort(int port) { FServer->SetTcpPort(port); }
int TdtmdlServerHTTP::Port() const { return FServer->TcpPort(); }
void TdtmdlServerHTTP::Start() {
  int port = FServer->TcpPort();
  if ((port < 1 && !(FAllowAnyPort && port == 0)) || port > 65535)
    throw Exception("Invalid port number " + std::to_string(port) + ": the port must be between 1 and 65535");
  FServer->Start();
}
void TdtmdlServerHTTP::Stop() { FServer->Stop(); }
bool TdtmdlServerHTTP::IsStarted() const { return FServer->Started(); }

}  // namespace vantrel
