#pragma once
// Device registration: the attempt a registration worker runs (a private module, RegisterDevice
// with the device ID) and the completion rules on the main thread.
#include <string>

#include "core/monitor/JobProgressPoll.h"
#include "core/monitor/MonitorConnection.h"

namespace vantrel {

class TSettings;

inline constexpr const char* kRegistrationFailedPrefix = "Registration unsuccessful: ";
inline constexpr const char* kRegistrationSucceeded = "Success";
// How long a registration waits for the server: for each step of opening the connection as long as
// a poll does, and for the answer to RegisterDevice, which comes once the server's operator has
// answered the approval box, two minutes. A wait that runs out fails the attempt with "No answer
// from <address> for <n> s" (the server still records the operator's later answer).
inline constexpr int kRegistrationOpenBoundMs = AnswerBoundMs(kInitialPollIntervalMs);
inline constexpr int kRegistrationAnswerBoundMs = 120000;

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
// server's name (empty when that fails or gets no answer within kRegistrationOpenBoundMs), which is
// stored and saved. Settings write errors
// (EIniFileException) reach the caller. shared may be nullptr (window closing): the name is empty.
TRegistrationOutcome CompleteRegistration(const TRegisterDeviceAttempt& attempt, TSettings& settings,
                                          const std::string& edtIPAddress, int edtPort, IMonitorConnection* shared);

}  // namespace vantrel
