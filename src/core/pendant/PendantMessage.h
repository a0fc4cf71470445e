#pragma once
// A pendant page's WebSocket message, decoded. Every byte comes from the network: the nesting is
// bounded before the text is parsed, and nothing of it is printed back.
#include <optional>
#include <string>

#include "core/pendant/JogLease.h"

namespace vantrel {

struct TPendantMessage {
  enum class TKind { Jog, Stop, Watch, Other, Error };
  TKind Kind = TKind::Other;
  TJogAxis Axis = TJogAxis::PosX;  // Jog
  std::string Id;                  // Jog, Watch: the device ID ("" when missing)
  std::string Error;               // Error: the text the page gets back
};

// {"jog":"PosX","id":"<device ID>"} -> Jog; {"stop":...} -> Stop; {"watch":"job","id":"<device ID>"}
// -> Watch; another object -> Other;
// anything else -> Error ("Unreadable message", "Unknown jog", "Message nested too deeply").
TPendantMessage DecodePendantMessage(const std::string& text);

}  // namespace vantrel
