#include "core/capture/Crc32.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vantrel {

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint32_t, 256> CrcTable = MakeTable();
constexpr size_t BlockSize = 1000;

}  // namespace

std::string CrcOfStream(const uint8_t* data, size_t size, uint32_t initial) {
  // The last four bytes are never covered.
  const size_t covered = size > 4 ? size - 4 : 0;
  uint32_t r = initial;
  for (size_t pos = 0; pos < covered;) {
    const size_t block = std::min(BlockSize, covered - pos);
    for (size_t i = 0; i < block; ++i) r = CrcTable[(r ^ data[pos + i]) & 0xFF] ^ (r >> 8);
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
