#include "WineScreen.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vantrel::wine {

namespace {
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

TRgbImage ReadBmp(const std::vector<uint8_t>& b) {
  TRgbImage img;
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return img;
  const uint32_t off = U32(&b[10]);
  const int w = int32_t(U32(&b[18])), rawH = int32_t(U32(&b[22]));
  const int bits = b[28] | b[29] << 8;
  const int h = rawH < 0 ? -rawH : rawH;
  if (w <= 0 || h <= 0 || (bits != 24 && bits != 32) || U32(&b[30]) != 0) return img;
  const size_t stride = (size_t(w) * size_t(bits) / 8 + 3) & ~size_t(3);
  if (off + stride * size_t(h) > b.size()) return img;
  img.Width = w;
  img.Height = h;
  img.Pixels.resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = &b[off + stride * size_t(rawH < 0 ? y : h - 1 - y)];
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = row + size_t(x) * size_t(bits / 8);
      img.Pixels[size_t(y) * size_t(w) + size_t(x)] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  return img;
}

TRgbImage ReadBmpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ReadBmp(bytes);
}

bool CropToPng(const std::string& bmp, int x, int y, int w, int h, const std::string& png) {
  const std::string cmd = "convert '" + bmp + "' -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                          std::to_string(x) + "+" + std::to_string(y) + " +repage -strip '" + png + "'";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace vantrel::wine
