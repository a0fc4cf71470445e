#pragma once
// The Diagnostics log's line about a remote-method client's connection or session starting or
// ending: its kind and address, and on the end the device its calls named and why it ended, e.g.
//   Connected: TCP 192.168.1.20:51234
//   Disconnected: REST 192.168.1.20:51240, device 5B2C0E4A-1D3F-4C6B-9A8E-7F1D2C3B4A5E, session expired
// The device ID comes from the client: it is written as the activity log writes a value (quoted
// and escaped unless plain, cut when long).
#include <string>

#include "core/datasnap/DSEngine.h"

namespace vantrel {

std::string ConnectionLine(bool connected, const TDSConnectionEvent& e);

}  // namespace vantrel
