#include "core/monitor/RegisterDeviceAttempt.h"

#include <exception>
#include <memory>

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
    module->RegisterDevice(deviceID);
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
