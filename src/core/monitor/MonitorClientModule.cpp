#include "core/monitor/MonitorClientModule.h"

#include "core/datasnap/DSErrors.h"
#include "core/methods/ServerConnectionDM.h"
#include "core/monitor/BmpLayout.h"
#include "core/monitor/MonitorErrors.h"

namespace vantrel {

namespace {

class TMonitorClientModule : public IMonitorConnection {
 public:
  TMonitorClientModule() { FModule.SQLConnection1().SetMaxValueBytes(kMaxPictureBytes); }
  std::string Host() const override { return FModule.Host(); }
  void SetHost(const std::string& host) override { FModule.SetHost(host); }
  int Port() const override { return FModule.Port(); }
  void SetPort(int port) override { FModule.SetPort(port); }
  void Close() override { FModule.CloseConnection(); }
  void SetAnswerTimeouts(int openMs, int callMs) override { FModule.SetAnswerTimeouts(openMs, callMs); }
  std::vector<uint8_t> GetJobProgress(const std::string& uuid, std::string& crc) override {
    // The stream belongs to the client until its next call: copy it out now.
    const TBytes* stream;
    try {
      stream = FModule.dtmdlServerMethods()->GetJobProgress(uuid, crc);
    } catch (const EDSValueTooLarge&) {
      throw EMonitorPictureTooLarge(PictureBytesTooLargeText());
    }
    return stream ? *stream : std::vector<uint8_t>{};
  }
  std::string GetServerName() override { return FModule.dtmdlServerMethods()->GetServerName(); }
  void RegisterDevice(const std::string& uuid) override { FModule.dtmdlServerMethods()->RegisterDevice(uuid); }
  std::string GetJobState(const std::string& uuid) override { return FModule.dtmdlServerMethods()->GetJobState(uuid); }

 private:
  TClientModule1 FModule;
};

}  // namespace

TMonitorConnectionFactory MakeServerConnectionFactory() {
  return [] { return std::make_unique<TMonitorClientModule>(); };
}

}  // namespace vantrel
