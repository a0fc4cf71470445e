#pragma once
// UTF-8 <-> UTF-16 at the edge of the Windows code.
#include <string>
#include <string_view>

#include "core/base/Text.h"

namespace vantrel {

inline std::wstring ToWide(std::string_view s) {
  std::u16string u = Utf8ToUtf16(s);
  return std::wstring(u.begin(), u.end());
}

inline std::string FromWide(std::wstring_view w) { return Utf16ToUtf8(std::u16string(w.begin(), w.end())); }

}  // namespace vantrel
