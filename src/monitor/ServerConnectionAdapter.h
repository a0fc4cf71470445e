#pragma once
// Binds the monitor's connection role to the DataSnap client (TClientModule1).
#include "core/monitor/MonitorConnection.h"

namespace vantrel {

TMonitorConnectionFactory MakeServerConnectionFactory();

}  // namespace vantrel
