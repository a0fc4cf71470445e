#include "core/serverbase/CustomCommandText.h"

#include <cstdio>

#include "core/base/Text.h"

namespace vantrel {
namespace {

// Keys the control software may be sent (after the character map).
bool TypedKey(uint16_t key) {
  return key == 0x0D                      // Enter
         || (key >= 0x20 && key <= 0x28)  // space, Page Up/Down, End, Home, arrows
         || (key >= 0x30 && key <= 0x39)  // digits
         || (key >= 0x41 && key <= 0x5A)  // letters
         || (key >= 0x60 && key <= 0x7B)  // numeric keypad, F1 to F12
         || key == 0xBB || key == 0xBC || key == 0xDC;
}

const char* JogKeyName(uint16_t key) {
  switch (key) {
    case 0x21: return "Page Up";
    case 0x22: return "Page Down";
    case 0x25: return "Left arrow";
    case 0x26: return "Up arrow";
    case 0x27: return "Right arrow";
    case 0x28: return "Down arrow";
    default: return nullptr;
  }
}

// What pressing a key that is not typed would do.
std::string RefusedKeyEffect(uint16_t key) {
  switch (key) {
    case 0x01:
    case 0x02:
    case 0x04:
    case 0x05:
    case 0x06: return "would press a mouse button";
    case 0x10:
    case 0xA0:
    case 0xA1: return "would press a modifier key (Shift)";
    case 0x11:
    case 0xA2:
    case 0xA3: return "would press a modifier key (Ctrl)";
    case 0x12:
    case 0xA4:
    case 0xA5: return "would press a modifier key (Alt)";
    case 0x5B:
    case 0x5C: return "would press the Windows key";
    case 0x5D: return "would press the menu key";
    default: break;
  }
  if (key >= 0xA6 && key <= 0xB7) return "would press a browser, media or launch key";
  return "would press a key the control software does not use";
}

// "\"[\" (U+005B)" for printable ASCII, else "U+0012".
std::string CharacterName(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  if (c > 0x20 && c < 0x7F) return "\"" + std::string(1, char(c)) + "\" (" + code + ")";
  return code;
}

}  // namespace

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

std::string CustomTextRefusal(std::string_view text) {
  // A character takes at most 4 bytes: a longer text is too long without decoding it.
  if (text.size() > 4 * kMaxCustomTextChars)
    return "longer than " + std::to_string(kMaxCustomTextChars) + " characters";
  const std::u32string chars = Utf8ToCodePoints(text);
  if (chars.size() > kMaxCustomTextChars)
    return std::to_string(chars.size()) + " characters, longer than " + std::to_string(kMaxCustomTextChars);
  for (char32_t c : chars) {
    std::optional<uint16_t> key = CustomTextVirtualKey(c);
    if (!key) return CharacterName(c) + " would press a key the control software does not use";
    if (!TypedKey(*key)) return CharacterName(c) + " " + RefusedKeyEffect(*key);
  }
  return {};
}

std::string CustomTextJogKeys(std::string_view text) {
  std::string out;
  for (char32_t c : Utf8ToCodePoints(text.substr(0, 4 * kMaxCustomTextChars))) {
    std::optional<uint16_t> key = CustomTextVirtualKey(c);
    const char* name = key ? JogKeyName(*key) : nullptr;
    if (!name) continue;
    std::string item = CharacterName(c) + " types the " + name;
    if (out.find(item) != std::string::npos) continue;
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

}  // namespace vantrel
