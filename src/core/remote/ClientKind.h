#pragma once
// What the server can tell about a client from its transport and its calls: the address it shows
// for a device (without the port, which changes with every connection) and the kind of client
// (DeviceKinds: the default name of a device in the Devices window and the approval box's line).
#include <string>
#include <string_view>

#include "core/datasnap/DSPeer.h"

namespace vantrel {

// "192.168.1.20" from "192.168.1.20:51234"; "::1" from "[::1]:51234"; unchanged without a port.
std::string PeerHost(const std::string& address);

// The kind of client of a connection or session: over REST or a WebSocket a browser (its User-Agent
// starts with "Mozilla/") is the pendant page ("Browser pendant (Android, Chrome)"), any other REST
// caller a "REST client"; over TCP (or its HTTP tunnel) a connection whose calls have been the
// desktop monitor's only (monitorCalls: it fetched the job progress and sent no command) is the
// "Desktop monitor", any other a "TCP client".
std::string ClientKindOf(const TDSPeer& peer, bool monitorCalls);

// Whether a call of this method is one the desktop monitor makes (RegisterDevice, GetServerName,
// GetJobProgress).
bool IsDesktopMonitorCall(std::string_view method);

}  // namespace vantrel
