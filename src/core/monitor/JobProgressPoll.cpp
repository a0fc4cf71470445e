#include "core/monitor/JobProgressPoll.h"

#include "core/monitor/SettingsClass.h"

namespace vantrel {

TJobProgressResult FetchJobProgress(const TMonitorConnectionFactory& factory, const TJobProgressRequest& request) {
  TJobProgressResult result;
  std::unique_ptr<IMonitorConnection> module;
  try {
    module = factory();
    module->SetHost(request.IP);
    module->SetPort(request.Port);
    std::string crc = request.CRC;
    std::vector<uint8_t> bytes = module->GetJobProgress(request.DeviceID, crc);
    if (!bytes.empty()) {
      result.MS = std::move(bytes);
      result.CRC = std::move(crc);
    }
  } catch (...) {
    // A failed fetch changes nothing and reports nothing; the next tick tries again.
    result = {};
  }
  // The picture is already copied out of the module's stream; release the module and its
  // connection whatever happened.
  try {
    if (module) module->Close();
  } catch (...) {
  }
  module.reset();
  return result;
}

std::optional<TJobProgressRequest> TJobProgressPoll::Tick(const TSettings& settings, IMonitorConnection* shared) {
  if (FFetching || settings.IPAddress().empty() || shared == nullptr) return std::nullopt;
  CheckConnection(*shared, settings.IPAddress(), settings.Port());
  FFetching = true;
  return TJobProgressRequest{settings.IPAddress(), settings.Port(), settings.DeviceID(), FCRC};
}

bool TJobProgressPoll::Complete(const TJobProgressResult& result) {
  FFetching = false;
  if (result.MS.empty()) return false;
  FCRC = result.CRC;
  return true;
}

}  // namespace vantrel
