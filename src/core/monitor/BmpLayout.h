#pragma once
// Where the parts of a BMP file lie: the picture's bytes come from the network, so every offset and
// size is checked against the file's length before a decoder reads anything.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The largest picture the monitor takes: what a progress window can be, and its BMP file.
inline constexpr int kMaxPictureSide = 4096;
inline constexpr size_t kMaxPictureBytes = 16u * 1024 * 1024;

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
// usual info headers, at most kMaxPictureSide pixels a side; nullopt for anything else.
std::optional<TBmpLayout> ReadBmpLayout(const std::vector<uint8_t>& bytes);

// Raises EMonitorPictureTooLarge for more than kMaxPictureBytes, or a BMP whose header declares a
// side longer than kMaxPictureSide; anything else passes (the window's decoder judges the rest).
void CheckPictureSize(const std::vector<uint8_t>& bytes);
// The error's text for a picture of more than kMaxPictureBytes.
std::string PictureBytesTooLargeText();

}  // namespace vantrel
