#include "core/serverbase/CustomCommandText.h"

namespace vantrel {

std::optional<uint16_t> CustomTextVirtualKey(char32_t c) {
  switch (c) {
    case U'+': return 0x6B;   // numeric keypad +
    case U',': return 0xBC;   // comma key
    case U'-': return 0x6D;   // numeric keypad -
    case U'.': return 0x6E;   // numeric keypad .
    case U'/': return 0x6F;   // numeric keypad /
    case U'=': return 0xBB;   // = key
    case U'\\': return 0xDC;  // backslash key
    default: break;
  }
  if (c > 255) return std::nullopt;
  return static_cast<uint16_t>(c);
}

}  // namespace vantrel
