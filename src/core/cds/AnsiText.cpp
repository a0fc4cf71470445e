#include "core/cds/AnsiText.h"

#include "core/base/Text.h"

namespace vantrel::cds {
namespace {

// Windows-1252 0x80..0x9F.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char32_t AnsiCharToCodePoint(unsigned char c) {
  return (c >= 0x80 && c < 0xA0) ? char32_t(kHigh[c - 0x80]) : char32_t(c);
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::u16string w;
  w.reserve(ansi.size());
  for (unsigned char c : ansi) w.push_back(char16_t(AnsiCharToCodePoint(c)));
  return Utf16ToUtf8(w);
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  for (char32_t c : Utf8ToCodePoints(utf8)) {
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
      out.push_back(char(c));
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k)
      if (kHigh[k] == c) mapped = char(0x80 + k);
    out.push_back(mapped);
  }
  return out;
}

}  // namespace vantrel::cds
