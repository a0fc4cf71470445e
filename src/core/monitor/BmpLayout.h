#pragma once
// Where the parts of a BMP file lie: the picture's bytes come from the network, so every offset and
// size is checked against the file's length before a decoder reads anything.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantrel {

inline constexpr uint32_t kBmpRgb = 0;        // BI_RGB
inline constexpr uint32_t kBmpBitFields = 3;  // BI_BITFIELDS

struct TBmpLayout {
  int Width = 0;
  int Height = 0;  // always positive
  bool TopDown = false;
  int BitCount = 0;
  uint32_t Compression = kBmpRgb;
  size_t MasksOffset = 0;    // three 32-bit masks (bit fields only)
  size_t ColoursOffset = 0;  // the colour table (8 bits or fewer per pixel)
  uint32_t Colours = 0;
  size_t BitsOffset = 0;
  size_t Stride = 0;  // bytes per row, padded to four
};

// Uncompressed BMP files (1, 4, 8, 16, 24, 32 bits; bit fields for 16 and 32) with any of the
// usual info headers, at most 16384 pixels a side and 64 Mpixels; nullopt for anything else.
std::optional<TBmpLayout> ReadBmpLayout(const std::vector<uint8_t>& bytes);

}  // namespace vantrel
