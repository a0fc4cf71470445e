#pragma once
// For tests and support: VANTREL_MONITOR_ALERT_ECHO names a file that receives a line for each job
// alert the monitor asks Windows for, with whether Windows took the request:
//   balloon 1 Job ended: Ended 14:32 after 1 h 12 min
//   beep 1
// Without the variable nothing is written.
#include <string>

namespace vantrel {

void EchoJobAlert(const std::string& line);

}  // namespace vantrel
