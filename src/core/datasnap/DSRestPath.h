#pragma once
// Request targets of the HTTP service: /datasnap/rest/<Class>/<Method>/<p1>/<p2>/...?query
// Segments are URL-decoded; "//" is an empty segment and one trailing "/" is ignored. The method
// name gets the verb's prefix (POST update, PUT accept, DELETE cancel) unless it is quoted
// (%22Name%22 or 'Name') or the class is DSAdmin or DSMetadata.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct TDSRestTarget {
  enum class TKind { Outside, UnknownContext, Tunnel, Rest };
  TKind Kind = TKind::Outside;
  std::string ClassName;
  std::string MethodName;                    // with the verb's prefix
  std::vector<std::string> Segments;         // the parameter segments, decoded
  std::map<std::string, std::string> Query;  // names lower-case, values decoded
};

// %XX decoding; plusIsSpace for query strings. Invalid escapes stay as they are.
std::string DSUrlDecode(std::string_view s, bool plusIsSpace);
TDSRestTarget DSParseRestTarget(std::string_view verb, std::string_view target);

}  // namespace vantrel
