#pragma once
// Device registration: the attempt a registration worker runs (a private module, RegisterDevice
// with the device ID) and the completion rules on the main thread.
#include <string>

#include "core/monitor/MonitorConnection.h"

namespace vantrel {

class TSettings;

inline constexpr const char* kRegistrationFailedPrefix = "Registration unsuccessful: ";
inline constexpr const char* kRegistrationSucceeded = "Success";

struct TRegisterDeviceAttempt {
  bool Okay = false;
  std::string ErrorMsg = "Unknown error";
  std::string IP;
  int Port = 0;

  // On the worker's thread; never throws. Okay and ErrorMsg tell the outcome.
  void Execute(const TMonitorConnectionFactory& factory, const std::string& deviceID);
};

struct TRegistrationOutcome {
  bool Okay = false;
  std::string ServerName;  // what lblServerName shows after a success
  std::string Message;     // the message box text
};

// The completion: on failure the stored server name is emptied and saved; on success the address
// and port of the edit fields are saved, the shared module is re-pointed there and asked for the
// server's name (empty when that fails), which is stored and saved. Settings write errors
// (EIniFileException) reach the caller. shared may be nullptr (window closing): the name is empty.
TRegistrationOutcome CompleteRegistration(const TRegisterDeviceAttempt& attempt, TSettings& settings,
                                          const std::string& edtIPAddress, int edtPort, IMonitorConnection* shared);

}  // namespace vantrel
