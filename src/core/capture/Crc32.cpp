#include "core/capture/Crc32.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vantrel {

namespace {

// Tables[0] is the usual byte table; Tables[k] advances a byte that is followed by k more bytes, so
// that four bytes are folded in with one step (the same result as four steps of the byte table).
using TCrcTables = std::array<std::array<uint32_t, 256>, 4>;

constexpr TCrcTables MakeTables() {
  TCrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (size_t k = 1; k < 4; ++k) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
  return t;
}

constexpr TCrcTables Tables = MakeTables();
constexpr size_t BlockSize = 1000;

uint32_t Update(uint32_t r, const uint8_t* p, size_t n) {
  for (; n >= 4; n -= 4, p += 4) {
    r ^= uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    r = Tables[3][r & 0xFF] ^ Tables[2][(r >> 8) & 0xFF] ^ Tables[1][(r >> 16) & 0xFF] ^ Tables[0][r >> 24];
  }
  for (; n > 0; --n, ++p) r = Tables[0][(r ^ *p) & 0xFF] ^ (r >> 8);
  return r;
}

}  // namespace

std::string CrcOfStream(const uint8_t* data, size_t size, uint32_t initial) {
  // The last four bytes are never covered.
  const size_t covered = size > 4 ? size - 4 : 0;
  uint32_t r = initial;
  for (size_t pos = 0; pos < covered;) {
    const size_t block = std::min(BlockSize, covered - pos);
    r = Update(r, data + pos, block);
    pos += block;
    if (block < BlockSize) break;  // a short block ends the input
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08X", unsigned(r ^ 0xFFFFFFFFu));
  return text;
}

std::string CrcOfStream(const std::vector<uint8_t>& stream, uint32_t initial) {
  return CrcOfStream(stream.data(), stream.size(), initial);
}

}  // namespace vantrel
