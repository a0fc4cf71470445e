#pragma once
// Internal window messages of the server, numbered from the first user message (0x0400).
#include <cstdint>

namespace vantrel {

constexpr uint32_t VQX_REQUEST_TETHER = 0x0402;       // RequestThether -> main window (no action)
constexpr uint32_t VQX_APP_ACTIVATED = 0x0404;        // main window -> every window: show the warning
constexpr uint32_t VQX_APP_DEACTIVATED = 0x0405;      // main window -> every window: hide the warning
constexpr uint32_t VQX_APPROVE_DEVICE = 0x0406;       // RegisterDevice -> main window (sent)
constexpr uint32_t VQX_SKIN_STEP = 0x0407;            // Properties dialog -> itself, wParam 1..3
constexpr uint32_t VQX_CLIENT_CONNECTED = 0x0408;     // hosting -> main window: "Connected"
constexpr uint32_t VQX_CLIENT_DISCONNECTED = 0x0409;  // hosting -> main window: "Disconnected"
constexpr uint32_t VQX_LOG_PENDING = 0x040C;          // Diagnostics window -> itself

constexpr const char* ActivityWarningText = "Remember to click back on the Vantrel control software to make it active.";
constexpr const char* JogRefusedBusyMessage = "Another command is running; jog refused";
constexpr int HttpPort = 8888;

}  // namespace vantrel
