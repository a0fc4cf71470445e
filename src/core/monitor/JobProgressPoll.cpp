#include "core/monitor/JobProgressPoll.h"

#include "core/base/Exceptions.h"
#include "core/datasnap/DSErrors.h"
#include "core/monitor/BmpLayout.h"
#include "core/monitor/MonitorErrors.h"
#include "core/monitor/SettingsClass.h"

namespace vantrel {

TJobProgressResult FetchJobProgress(const TMonitorConnectionFactory& factory, const TJobProgressRequest& request) {
  TJobProgressResult result;
  std::unique_ptr<IMonitorConnection> module;
  try {
    module = factory();
    module->SetHost(request.IP);
    module->SetPort(request.Port);
    module->SetAnswerTimeouts(request.AnswerTimeoutMs, request.AnswerTimeoutMs);
    std::string crc = request.CRC;
    std::vector<uint8_t> bytes = module->GetJobProgress(request.DeviceID, crc);
    CheckPictureSize(bytes);
    if (!bytes.empty()) {
      result.MS = std::move(bytes);
      result.CRC = std::move(crc);
    }
    if (request.AskJobState) {
      try {
        result.JobState = module->GetJobState(request.DeviceID);
      } catch (const EIdReadTimeout&) {
        throw;  // a server that stopped answering: the fetch fails as the picture's call would
      } catch (const std::exception& e) {
        // A server of an older version has no such method; a lost connection fails the fetch.
        if (IsServerUnreachable(ExceptionClassName(e))) throw;
        result.JobStateLacking = true;
      }
    }
  } catch (const EIdReadTimeout& e) {
    // The connection is dropped already; the next tick opens a new one.
    result = {};
    result.Error = std::make_exception_ptr(EMonitorNoAnswer(NoAnswerText(request.IP, e.WaitedMs())));
    result.ErrorClass = "EMonitorNoAnswer";
  } catch (const std::exception& e) {
    // A failed fetch changes nothing; the next tick tries again.
    result = {};
    result.Error = std::current_exception();
    result.ErrorClass = ExceptionClassName(e);
  } catch (...) {
    result = {};
    result.Error = std::current_exception();
  }
  // The picture is already copied out of the module's stream; release the module and its
  // connection whatever happened.
  try {
    if (module) module->Close();
  } catch (...) {}
  module.reset();
  return result;
}

std::optional<TJobProgressRequest> TJobProgressPoll::Tick(const TSettings& settings, IMonitorConnection* shared) {
  if (FFetching || settings.IPAddress().empty() || shared == nullptr) return std::nullopt;
  CheckConnection(*shared, settings.IPAddress(), settings.Port());
  if (settings.IPAddress() != FFetchHost || settings.Port() != FFetchPort) {
    FReached = false;
    FJobStateLacking = false;
    FStrip = {};
  }
  FFetchHost = settings.IPAddress();
  FFetchPort = settings.Port();
  FFetching = true;
  return TJobProgressRequest{.IP = settings.IPAddress(),
                             .Port = settings.Port(),
                             .DeviceID = settings.DeviceID(),
                             .CRC = FCRC,
                             .AnswerTimeoutMs = AnswerBoundMs(FIntervalMs),
                             .AskJobState = FAskJobState && !FJobStateLacking};
}

bool TJobProgressPoll::Complete(const TJobProgressResult& result) {
  FFetching = false;
  const bool wasLost = FLostServer != nullptr;
  FLostServer = nullptr;
  FRefusedPicture = result.ErrorClass == "EMonitorPictureTooLarge" ? result.Error : nullptr;
  if (!result.Error) FReached = true;
  else if (result.ErrorClass == "EMonitorNoAnswer") FLostServer = result.Error;
  else if (FReached && IsServerUnreachable(result.ErrorClass)) FLostServer = result.Error;
  FRecovered = wasLost && !FLostServer;
  FAlert = TJobAlert::None;
  if (result.JobStateLacking) FJobStateLacking = true;
  if (!result.JobState.empty()) {
    FStrip = ReadJobState(result.JobState);
    FAlert = FAlerts.Note(FStrip);
  }
  if (result.MS.empty()) return false;
  FCRC = result.CRC;
  return true;
}

bool IsServerUnreachable(const std::string& errorClass) {
  return errorClass == "EIdSocketError" || errorClass == "EIdConnClosedGracefully";
}

}  // namespace vantrel
