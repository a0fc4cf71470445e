#pragma once
// The monitor's connection role on the DataSnap client: each module is one TClientModule1.
#include "core/monitor/MonitorConnection.h"

namespace vantrel {

TMonitorConnectionFactory MakeServerConnectionFactory();

}  // namespace vantrel
