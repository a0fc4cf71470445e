#pragma once
// Text helpers shared by the core. All text in the core is UTF-8 in std::string; the Windows layer
// converts to and from UTF-16 at its edge.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel {

std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
// The code point at s[i], a surrogate pair taken as one (a lone surrogate stays as it is); i moves
// past it. i < s.size().
char32_t NextCodePoint(std::u16string_view s, size_t& i);
// The code points of a UTF-8 text (invalid sequences give U+FFFD).
std::u32string Utf8ToCodePoints(std::string_view s);
// The code point of the well-formed UTF-8 sequence at s[i], i moved past it; -1 (i unchanged) when
// the byte there starts none (cut short, overlong, a surrogate, beyond U+10FFFF). i < s.size().
int32_t NextUtf8CodePoint(std::string_view s, size_t& i);
// UTF-8 to Latin-1 bytes (characters above 255 become '?').
std::string Utf8ToLatin1(std::string_view s);

// ASCII-only case folding and comparison, as Delphi's SameText.
std::string AsciiLower(std::string_view s);
bool SameText(std::string_view a, std::string_view b);

std::string Trim(std::string_view s);
// Strict decimal integer with optional sign, surrounding blanks allowed; false when not an integer
// or out of the 32-bit range.
bool TryStrToInt(std::string_view s, int& out);

// A duration in plain words: "42 s", "3 min", "1 h 12 min".
std::string DurationText(int64_t ms);
// A running time as a clock: "0:42:10".
std::string ClockText(int64_t ms);

std::filesystem::path PathFromUtf8(const std::string& s);
std::string PathToUtf8(const std::filesystem::path& p);

}  // namespace vantrel
