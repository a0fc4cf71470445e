#include "core/pendant/PendantMessage.h"

#include <nlohmann/json.hpp>

#include "core/datasnap/DSWireJson.h"

namespace vantrel {

TPendantMessage DecodePendantMessage(const std::string& text) {
  using json = nlohmann::json;
  TPendantMessage r;
  r.Kind = TPendantMessage::TKind::Error;
  if (!DSJsonDepthWithin(text)) {
    r.Error = kDSNestedTooDeeply;
    return r;
  }
  const json m = json::parse(text, nullptr, false);
  if (m.is_discarded() || !m.is_object()) {
    r.Error = "Unreadable message";
    return r;
  }
  if (auto jog = m.find("jog"); jog != m.end()) {
    auto axis = jog->is_string() ? JogAxisFromName(jog->get<std::string>()) : std::nullopt;
    if (!axis) {
      r.Error = "Unknown jog";
      return r;
    }
    r.Kind = TPendantMessage::TKind::Jog;
    r.Axis = *axis;
    if (auto id = m.find("id"); id != m.end() && id->is_string()) r.Id = id->get<std::string>();
    return r;
  }
  if (auto watch = m.find("watch"); watch != m.end() && watch->is_string() && *watch == "job") {
    r.Kind = TPendantMessage::TKind::Watch;
    if (auto id = m.find("id"); id != m.end() && id->is_string()) r.Id = id->get<std::string>();
    return r;
  }
  r.Kind = m.contains("stop") ? TPendantMessage::TKind::Stop : TPendantMessage::TKind::Other;
  return r;
}

}  // namespace vantrel
