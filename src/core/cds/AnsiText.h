#pragma once
// The 8-bit text of the data packets. String fields hold single-byte text in the Windows-1252
// code page (the system code page of the Western Windows installations the server runs on); the
// core keeps UTF-8. Bytes that Windows-1252 leaves undefined map to the control characters of the
// same number, as the system's own conversion does.
#include <string>
#include <string_view>

namespace vantrel::cds {

char32_t AnsiCharToCodePoint(unsigned char c);
std::string AnsiToUtf8(std::string_view ansi);
// Characters that Windows-1252 cannot hold become '?'.
std::string Utf8ToAnsi(std::string_view utf8);

}  // namespace vantrel::cds
