#pragma once
// What a custom command text types: the key of each character, and which texts may be typed at all.
// Shared by the keystroke operations, which type the text, and the custom commands editor, which
// stores it.
//
// A text may hold only characters whose keys the control software's keyboard has: upper-case
// letters, digits, space, carriage return (Enter), the mapped punctuation, and the characters that
// give plain keys of their own number: lower-case letters and "`" (numeric keypad keys, F1 to F11),
// "{" (F12), and ! " # $ % & ' ( (Page Up, Page Down, End, Home and the arrows). Every other
// character would press a Windows key, the menu key, a modifier, a mouse button, a browser, media or
// launch key or another key of the system, and the whole text is refused before anything is typed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The longest text that may be typed, in characters: the store's command and default input (30
// each) together, with room for a separator and an Enter that a client may add.
constexpr size_t kMaxCustomTextChars = 64;

// Virtual key for one character of a custom command text: the mapped punctuation (+ , - . / = \),
// otherwise the key whose number equals the character's code; none for characters above 255.
std::optional<uint16_t> CustomTextVirtualKey(char32_t c);

// Why the UTF-8 text may not be typed, naming the first character that is not allowed (for example
// "\"[\" (U+005B) would press the Windows key") or the length; empty when it may be typed.
std::string CustomTextRefusal(std::string_view text);

// The jog keys the text types, for the editor's warning (for example "\"(\" types the Down arrow");
// empty when it types none.
std::string CustomTextJogKeys(std::string_view text);

}  // namespace vantrel
