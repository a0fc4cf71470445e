#include "core/methods/ServerConnectionDM.h"

#include "core/base/Text.h"

namespace vantrel {

TClientModule1::TClientModule1() {
  FSQLConnection1.Params() = {{"DriverName", "DataSnap"}, {"CommunicationProtocol", "tcp/ip"}, {"HostName", ""},
                              {"Port", "9120"},           {"DatasnapContext", "datasnap/"},    {"Filters", "{}"},
                              {"ConnectTimeout", "0"}};
}

TClientModule1::~TClientModule1() {
  FdtmdlServerMethods.reset();
  FSQLConnection1.Close();
}

std::string TClientModule1::Host() const { return FSQLConnection1.Param("HostName"); }

void TClientModule1::SetHost(const std::string& host) { FSQLConnection1.Params()["HostName"] = host; }

int TClientModule1::Port() const {
  int port = 0;
  return TryStrToInt(FSQLConnection1.Param("Port"), port) ? port : 0;
}

void TClientModule1::SetPort(int port) { FSQLConnection1.Params()["Port"] = std::to_string(port); }

TdtmdlServerMethodsClient* TClientModule1::dtmdlServerMethods() {
  if (FdtmdlServerMethods && FSQLConnection1.Connected()) return FdtmdlServerMethods.get();
  FdtmdlServerMethods.reset();
  FSQLConnection1.Open();
  FdtmdlServerMethods = std::make_unique<TdtmdlServerMethodsClient>(FSQLConnection1, FInstanceOwner);
  return FdtmdlServerMethods.get();
}

void TClientModule1::CloseConnection() {
  FdtmdlServerMethods.reset();
  FSQLConnection1.Close();
}

void TClientModule1::Recreate(std::unique_ptr<TClientModule1>& shared) {
  try {
    if (shared) shared->CloseConnection();
  } catch (...) {}
  std::unique_ptr<TClientModule1> old = std::move(shared);
  try {
    old.reset();
  } catch (...) {}
  shared = std::make_unique<TClientModule1>();
}

}  // namespace vantrel
