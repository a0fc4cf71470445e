#include "core/datasnap/DSRestCall.h"

#include <nlohmann/json.hpp>

#include "core/base/Exceptions.h"
#include "core/base/Text.h"
#include "core/datasnap/DSWireJson.h"

namespace vantrel {

namespace {
using json = nlohmann::json;

void WriteValue(std::string& out, const TDSValue& v) {
  switch (v.Kind()) {
    case TDSValue::TKind::Null: out += "null"; return;
    case TDSValue::TKind::Boolean: out += v.AsBoolean() ? "true" : "false"; return;
    case TDSValue::TKind::Int32: out += std::to_string(v.AsInt32()); return;
    case TDSValue::TKind::Text: DSWriteString(out, v.AsText(), TDSStringStyle::Rest); return;
    case TDSValue::TKind::Stream: {
      out.push_back('[');
      bool first = true;
      for (uint8_t b : v.AsStream()) {
        if (!first) out.push_back(',');
        first = false;
        out += std::to_string(b);
      }
      out.push_back(']');
      return;
    }
  }
}

[[noreturn]] void BadValue(const std::string& what, const TDSParamInfo& p) {
  throw Exception(what + " is not a valid value for parameter " + p.Name);
}

// A value from the body as the error text shows it: its first characters only (a body may be 1 MB).
std::string Shown(const json& j) {
  constexpr size_t kShown = 64;
  std::string s = j.dump(-1, ' ', false, json::error_handler_t::replace);
  return s.size() <= kShown ? s : s.substr(0, kShown) + "...";
}

// A URL segment as a value of the declared type.
TDSValue FromSegment(const std::string& s, const TDSParamInfo& p) {
  if (SameText(s, "null")) return TDSValue::Null();
  switch (p.Type) {
    case TDSParamType::Text: return TDSValue::FromText(s);
    case TDSParamType::Boolean: {
      int i = 0;
      if (SameText(s, "true")) return TDSValue::FromBoolean(true);
      if (SameText(s, "false")) return TDSValue::FromBoolean(false);
      if (TryStrToInt(s, i)) return TDSValue::FromBoolean(i != 0);
      BadValue("'" + s + "'", p);
    }
    case TDSParamType::Int32: {
      int i = 0;
      if (!TryStrToInt(s, i)) BadValue("'" + s + "'", p);
      return TDSValue::FromInt32(i);
    }
    case TDSParamType::Stream: return TDSValue::FromStream(TBytes(s.begin(), s.end()));
  }
  return TDSValue::Null();
}

// A value from the request body as a value of the declared type.
TDSValue FromJson(const json& j, const TDSParamInfo& p) {
  if (j.is_null()) return TDSValue::Null();
  if (j.is_string()) return FromSegment(j.get<std::string>(), p);
  switch (p.Type) {
    case TDSParamType::Text:
      if (j.is_boolean() || j.is_number()) return TDSValue::FromText(j.dump());
      break;
    case TDSParamType::Boolean:
      if (j.is_boolean()) return TDSValue::FromBoolean(j.get<bool>());
      break;
    case TDSParamType::Int32:
      if (j.is_number_integer() && j.get<int64_t>() >= INT32_MIN && j.get<int64_t>() <= INT32_MAX)
        return TDSValue::FromInt32(int32_t(j.get<int64_t>()));
      break;
    case TDSParamType::Stream:
      if (j.is_array()) {
        TBytes b;
        for (const json& e : j) {
          if (!e.is_number_integer() || e.get<int64_t>() < 0 || e.get<int64_t>() > 255) BadValue("A byte array", p);
          b.push_back(uint8_t(e.get<int64_t>()));
        }
        return TDSValue::FromStream(std::move(b));
      }
      break;
  }
  BadValue(Shown(j), p);
}

}  // namespace

void DSRestReadInputs(const std::vector<std::string>& segments, const std::string& verb, const std::string& body,
                      TDSParams& values) {
  const TDSMethodInfo& info = values.Info();
  const auto& ps = info.Params;
  std::vector<size_t> inputs;
  for (size_t i = 0; i < ps.size(); ++i)
    if (ps[i].Direction == TDSParamDirection::In || ps[i].Direction == TDSParamDirection::InOut) inputs.push_back(i);
  size_t next = 0;
  auto tooMany = [&] { throw Exception("Too many parameters for " + info.Name); };
  for (const std::string& seg : segments) {
    if (next >= inputs.size()) tooMany();
    values.Value(inputs[next]) = FromSegment(seg, ps[inputs[next]]);
    ++next;
  }
  if ((SameText(verb, "POST") || SameText(verb, "PUT")) && !Trim(body).empty()) {
    // Parsed values are read in place, never copied: nothing recurses deeper than the bound, and the
    // parse costs a bounded number of values.
    if (!DSJsonDepthWithin(body)) throw Exception(kDSNestedTooDeeply);
    if (!DSJsonValuesWithin(body)) throw Exception(kDSTooManyValues);
    const json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded()) throw Exception("The request body is not valid JSON");
    std::vector<const json*> extra;
    auto list = parsed.is_object() && parsed.size() == 1 ? parsed.find("_parameters") : parsed.end();
    if (list != parsed.end() && list->is_array())
      for (const json& e : *list) extra.push_back(&e);
    else extra.push_back(&parsed);
    for (const json* e : extra) {
      if (next >= inputs.size()) tooMany();
      values.Value(inputs[next]) = FromJson(*e, ps[inputs[next]]);
      ++next;
    }
  }
}

std::string DSRestWriteOutputs(const TDSParams& values, bool streamsAsJson) {
  const auto& ps = values.Info().Params;
  std::vector<size_t> outputs;
  for (size_t i = 0; i < ps.size(); ++i)
    if (ps[i].Direction != TDSParamDirection::In) outputs.push_back(i);
  if (outputs.size() == 1 && ps[outputs[0]].Type == TDSParamType::Stream && !streamsAsJson &&
      !values.Value(outputs[0]).IsNull()) {
    const TBytes& b = values.Value(outputs[0]).AsStream();
    return std::string(b.begin(), b.end());
  }
  std::string body = "{\"result\":[";
  for (size_t k = 0; k < outputs.size(); ++k) {
    if (k) body += ',';
    WriteValue(body, values.Value(outputs[k]));
  }
  return body + "]}";
}

std::string DSRestErrorBody(const std::string& message) {
  std::string s = "{\"error\":";
  DSWriteString(s, message, TDSStringStyle::Rest);
  return s + "}";
}

}  // namespace vantrel
