#pragma once
// Pictures for the Wine tests: BMP files (the server's job picture, the driver's screenshots) read
// into RGB pixels, and PNG crops of a screenshot for the documentation.
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::wine {

struct TRgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;  // 0xRRGGBB, top row first
  bool Empty() const { return Pixels.empty(); }
  uint32_t At(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};

// 24- or 32-bit uncompressed BMP; empty when the bytes are not one.
TRgbImage ReadBmp(const std::vector<uint8_t>& bytes);
TRgbImage ReadBmpFile(const std::string& path);

// Saves the rectangle (x, y, w, h) of a BMP file as a PNG (ImageMagick); false on failure.
bool CropToPng(const std::string& bmp, int x, int y, int w, int h, const std::string& png);

}  // namespace vantrel::wine
