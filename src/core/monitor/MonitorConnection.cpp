#include "core/monitor/MonitorConnection.h"

namespace vantrel {

void RePoint(IMonitorConnection& module, const std::string& host, int port) {
  module.Close();
  module.SetHost(host);
  module.SetPort(port);
}

void CheckConnection(IMonitorConnection& module, const std::string& host, int port) {
  if (module.Host() != host || module.Port() != port) RePoint(module, host, port);
}

TSharedClientModule::TSharedClientModule(TMonitorConnectionFactory factory)
    : FFactory(std::move(factory)), FModule(FFactory()) {}

TSharedClientModule::~TSharedClientModule() { Release(); }

void TSharedClientModule::Recreate() {
  try {
    if (FModule) FModule->Close();
  } catch (...) {}
  Release();
  FModule = FFactory();
}

void TSharedClientModule::Release() {
  std::unique_ptr<IMonitorConnection> old = std::move(FModule);
  FModule.reset();
  try {
    if (old) old->Close();
  } catch (...) {}
  try {
    old.reset();
  } catch (...) {}
}

}  // namespace vantrel
