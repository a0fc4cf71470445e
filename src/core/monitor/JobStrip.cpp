#include "core/monitor/JobStrip.h"

#include <nlohmann/json.hpp>

#include "core/base/Text.h"
#include "core/datasnap/DSWireJson.h"

namespace vantrel {
namespace {

constexpr size_t MaxAnswerBytes = 4096;

int64_t Seconds(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return 0;
  const int64_t s = it->get<int64_t>();
  return s < 0 || s > int64_t(100) * 365 * 24 * 3600 ? 0 : s;
}

// "HH:MM" of an ISO 8601 local time, or "".
std::string HourMinute(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return {};
  const std::string t = it->get<std::string>();
  if (t.size() < 16 || t[10] != 'T' || t[13] != ':') return {};
  for (size_t i : {11, 12, 14, 15})
    if (t[i] < '0' || t[i] > '9') return {};
  return t.substr(11, 5);
}

}  // namespace

TJobStrip ReadJobState(const std::string& json) {
  if (json.size() > MaxAnswerBytes || !DSJsonDepthWithin(json, 4)) return {};
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_object() || !j.contains("state") || !j["state"].is_string()) return {};
  const std::string state = j["state"].get<std::string>();
  if (state == "running") return {state, "Running " + ClockText(Seconds(j, "elapsed") * 1000)};
  if (state == "still") return {state, "Still for " + DurationText(Seconds(j, "for") * 1000)};
  if (state == "ended") {
    const std::string at = HourMinute(j, "lastEnd");
    return {state, "Ended" + (at.empty() ? std::string() : " " + at) + " after " +
                       DurationText(Seconds(j, "lastDuration") * 1000)};
  }
  if (state == "none") return {state, "No job"};
  return {};
}

TJobAlert TJobAlerts::Note(const TJobStrip& strip) {
  if (strip.State.empty()) return TJobAlert::None;
  const bool first = FLast.empty();
  const bool changed = strip.State != FLast;
  FLast = strip.State;
  if (first || !changed) return TJobAlert::None;
  if (strip.State == "ended") return TJobAlert::Ended;
  if (strip.State == "still") return TJobAlert::Still;
  return TJobAlert::None;
}

std::string JobAlertTitle(TJobAlert alert) {
  switch (alert) {
    case TJobAlert::Ended: return "Job ended";
    case TJobAlert::Still: return "Job not moving";
    case TJobAlert::None: break;
  }
  return {};
}

}  // namespace vantrel
