#pragma once
// Fixed texts and values the server's areas share. The internal window messages are in
// server/ServerIds.h with the program's other window numbers.

namespace vantrel {

constexpr const char* ActivityWarningText = "Remember to click back on the Vantrel control software to make it active.";
constexpr const char* JogRefusedBusyMessage = "Another command is running; jog refused";
constexpr const char* CommandRefusedJogHeldMessage = "A jog key is held; command refused";
constexpr int HttpPort = 8888;

}  // namespace vantrel
