#include "core/monitor/RegisterDeviceAttempt.h"

#include <exception>
#include <memory>

#include "core/datasnap/DSErrors.h"
#include "core/monitor/MonitorErrors.h"
#include "core/monitor/SettingsClass.h"

namespace vantrel {

void TRegisterDeviceAttempt::Execute(const TMonitorConnectionFactory& factory, const std::string& deviceID) {
  Okay = true;
  ErrorMsg.clear();
  std::unique_ptr<IMonitorConnection> module;
  try {
    module = factory();
    module->SetHost(IP);
    module->SetPort(Port);
    module->SetAnswerTimeouts(kRegistrationOpenBoundMs, kRegistrationAnswerBoundMs);
    module->RegisterDevice(deviceID);
  } catch (const EIdReadTimeout& e) {
    ErrorMsg = NoAnswerText(IP, e.WaitedMs());
    Okay = false;
  } catch (const std::exception& e) {
    ErrorMsg = e.what();
    Okay = false;
  } catch (...) {
    ErrorMsg = "Unknown error";
    Okay = false;
  }
  try {
    if (module) module->Close();
  } catch (...) {}
}

TRegistrationOutcome CompleteRegistration(const TRegisterDeviceAttempt& attempt, TSettings& settings,
                                          const std::string& edtIPAddress, int edtPort, IMonitorConnection* shared) {
  TRegistrationOutcome outcome;
  if (!attempt.Okay) {
    settings.SetServerName("");
    settings.SaveSettings();
    outcome.Message = kRegistrationFailedPrefix + attempt.ErrorMsg;
    return outcome;
  }
  settings.SetIPAddress(edtIPAddress);
  settings.SetPort(edtPort);
  settings.SaveSettings();
  std::string name;
  try {
    if (shared) {
      RePoint(*shared, settings.IPAddress(), settings.Port());
      shared->SetAnswerTimeouts(kRegistrationOpenBoundMs, kRegistrationOpenBoundMs);
      name = shared->GetServerName();
    }
  } catch (...) {
    name.clear();
  }
  outcome.Okay = true;
  outcome.ServerName = name;
  settings.SetServerName(name);
  settings.SaveSettings();
  outcome.Message = kRegistrationSucceeded;
  return outcome;
}

}  // namespace vantrel
