#include "core/datasnap/DSRestPath.h"

#include "core/base/Text.h"

namespace vantrel {

namespace {
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    parts.push_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) return parts;
    start = p + 1;
  }
}
}  // namespace

std::string DSUrlDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
      out.push_back(char(Hex(s[i + 1]) * 16 + Hex(s[i + 2])));
      i += 2;
    } else if (plusIsSpace && s[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

TDSRestTarget DSParseRestTarget(std::string_view verb, std::string_view target) {
  TDSRestTarget t;
  std::string_view path = target, query;
  if (size_t q = target.find('?'); q != std::string_view::npos) {
    path = target.substr(0, q);
    query = target.substr(q + 1);
  }
  for (std::string_view pair : Split(query, '&')) {
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string name = AsciiLower(DSUrlDecode(pair.substr(0, eq), true));
    t.Query[name] = eq == std::string_view::npos ? "" : DSUrlDecode(pair.substr(eq + 1), true);
  }
  constexpr std::string_view ds = "/datasnap/";
  if (path.size() < ds.size() || !SameText(path.substr(0, ds.size()), ds)) return t;
  std::string_view rest = path.substr(ds.size());
  t.Kind = TDSRestTarget::TKind::UnknownContext;
  if (SameText(rest, "tunnel") || SameText(rest, "tunnel/")) {
    t.Kind = TDSRestTarget::TKind::Tunnel;
    return t;
  }
  if (rest.size() < 5 || !SameText(rest.substr(0, 5), "rest/")) return t;
  rest = rest.substr(5);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::vector<std::string_view> parts = Split(rest, '/');
  t.Kind = TDSRestTarget::TKind::Rest;
  t.ClassName = DSUrlDecode(parts[0], false);
  if (parts.size() < 2) return t;
  std::string method = DSUrlDecode(parts[1], false);
  bool quoted = method.size() >= 2 &&
                ((method.front() == '"' && method.back() == '"') || (method.front() == '\'' && method.back() == '\''));
  if (quoted) method = method.substr(1, method.size() - 2);
  if (!quoted && !SameText(t.ClassName, "DSAdmin") && !SameText(t.ClassName, "DSMetadata")) {
    if (SameText(verb, "POST")) method = "update" + method;
    else if (SameText(verb, "PUT")) method = "accept" + method;
    else if (SameText(verb, "DELETE")) method = "cancel" + method;
  }
  t.MethodName = method;
  for (size_t i = 2; i < parts.size(); ++i) t.Segments.push_back(DSUrlDecode(parts[i], false));
  return t;
}

}  // namespace vantrel
