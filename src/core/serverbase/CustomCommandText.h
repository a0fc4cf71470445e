#pragma once
// What a custom command text types: the key of each character. Shared by the keystroke operations,
// which type the text, and the custom commands editor, which stores it.
#include <cstdint>
#include <optional>

namespace vantrel {

// Virtual key for one character of a custom command text: the mapped punctuation (+ , - . / = \),
// otherwise the key whose number equals the character's code; none for characters above 255.
std::optional<uint16_t> CustomTextVirtualKey(char32_t c);

}  // namespace vantrel
