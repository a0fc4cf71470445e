#include "core/platform/PixelCapture.h"

namespace vantrel {

void TPixelImage::Resize(int width, int height, uint32_t fill) {
  Width = width;
  Height = height;
  Pixels.assign(size_t(width) * size_t(height), fill);
}

TPixelImage StretchPixels(const TPixelImage& src, int width, int height) {
  TPixelImage out;
  out.Resize(width, height);
  if (src.Width <= 0 || src.Height <= 0) return out;
  std::vector<int> columns(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) columns[size_t(x)] = int(int64_t(x) * src.Width / width);
  uint32_t* to = out.Pixels.data();
  for (int y = 0; y < height; ++y) {
    const uint32_t* from = src.Pixels.data() + size_t(int64_t(y) * src.Height / height) * size_t(src.Width);
    for (int x = 0; x < width; ++x) *to++ = from[columns[size_t(x)]];
  }
  return out;
}

}  // namespace vantrel
