#include "monitor/ServerConnectionAdapter.h"

#include "core/base/Exceptions.h"

namespace vantrel {

namespace {
VANTREL_EXCEPTION_CLASS(EIdSocketError, Exception)

// Until the DataSnap client is built in, every call fails like an unreachable server.
class TUnconnectedModule : public IMonitorConnection {
 public:
  std::string Host() const override { return FHost; }
  void SetHost(const std::string& h) override { FHost = h; }
  int Port() const override { return FPort; }
  void SetPort(int p) override { FPort = p; }
  void Close() override {}
  std::vector<uint8_t> GetJobProgress(const std::string&, std::string&) override { Fail(); }
  std::string GetServerName() override { Fail(); }
  void RegisterDevice(const std::string&) override { Fail(); }

 private:
  [[noreturn]] void Fail() { throw EIdSocketError("Connection refused"); }
  std::string FHost;
  int FPort = 9120;
};
}  // namespace

TMonitorConnectionFactory MakeServerConnectionFactory() {
  return [] { return std::make_unique<TUnconnectedModule>(); };
}

}  // namespace vantrel
