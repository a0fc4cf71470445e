#pragma once
// Reads back what the BMP writer produced, field by field, for the tests' checks.
#include <cstdint>
#include <vector>

namespace vantrel::test {

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

struct TBmpFields {
  uint32_t FileSize, OffBits, InfoSize, Compression, ImageSize;
  int32_t Width, Height;
  uint16_t Planes, BitCount;
};

inline TBmpFields ReadBmpFields(const std::vector<uint8_t>& b) {
  return {Le32(b, 2),           Le32(b, 10),          Le32(b, 14), Le32(b, 30), Le32(b, 34),
          int32_t(Le32(b, 18)), int32_t(Le32(b, 22)), Le16(b, 26), Le16(b, 28)};
}

// The pixel at (x, y), y counted from the top, as 0x00RRGGBB (24-bit bottom-up rows).
inline uint32_t BmpPixel(const std::vector<uint8_t>& b, int x, int y) {
  const TBmpFields f = ReadBmpFields(b);
  const size_t rowSize = (size_t(f.Width) * 3 + 3) & ~size_t(3);
  const size_t at = f.OffBits + size_t(f.Height - 1 - y) * rowSize + size_t(x) * 3;
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16;
}

}  // namespace vantrel::test
