#include "core/capture/PixelCapture.h"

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
  for (int y = 0; y < height; ++y) {
    const int sy = int(int64_t(y) * src.Height / height);
    for (int x = 0; x < width; ++x) out.SetPixel(x, y, src.Pixel(int(int64_t(x) * src.Width / width), sy));
  }
  return out;
}

}  // namespace vantrel
