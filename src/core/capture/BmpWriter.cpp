#include "core/capture/BmpWriter.h"

#include <stdexcept>

namespace vantrel {

namespace {

void Put16(uint8_t*& p, uint32_t v) {
  *p++ = uint8_t(v);
  *p++ = uint8_t(v >> 8);
}

void Put32(uint8_t*& p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p, v >> 16);
}

}  // namespace

size_t BmpRowSize(int width) { return (size_t(width) * 3 + 3) & ~size_t(3); }

size_t BmpFileSize(int width, int height) { return BmpHeaderSize + BmpRowSize(width) * size_t(height); }

std::vector<uint8_t> EncodeBmp(const TPixelImage& picture) {
  const int w = picture.Width, h = picture.Height;
  if (w <= 0 || h <= 0 || picture.Pixels.size() != size_t(w) * size_t(h))
    throw std::length_error("Empty or malformed picture");
  if (uint64_t(w) * 3 * uint64_t(h) > 0x7FFFFFFFu) throw std::length_error("Picture too large");

  const size_t rowSize = BmpRowSize(w);
  std::vector<uint8_t> out(BmpFileSize(w, h), 0);
  uint8_t* p = out.data();
  // BITMAPFILEHEADER
  *p++ = 'B';
  *p++ = 'M';
  Put32(p, uint32_t(out.size()));  // bfSize
  Put32(p, 0);                     // bfReserved1, bfReserved2
  Put32(p, BmpHeaderSize);         // bfOffBits
  // BITMAPINFOHEADER
  Put32(p, 40);                             // biSize
  Put32(p, uint32_t(w));                    // biWidth
  Put32(p, uint32_t(h));                    // biHeight (positive: bottom-up)
  Put16(p, 1);                              // biPlanes
  Put16(p, BmpBitsPerPixel);                // biBitCount
  Put32(p, 0);                              // biCompression = BI_RGB
  Put32(p, uint32_t(rowSize * size_t(h)));  // biSizeImage
  Put32(p, 0);                              // biXPelsPerMeter
  Put32(p, 0);                              // biYPelsPerMeter
  Put32(p, 0);                              // biClrUsed
  Put32(p, 0);                              // biClrImportant
  for (int y = 0; y < h; ++y) {
    uint8_t* row = out.data() + BmpHeaderSize + size_t(h - 1 - y) * rowSize;
    const uint32_t* src = picture.Pixels.data() + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) {
      const uint32_t rgb = src[x];
      row[0] = uint8_t(rgb);
      row[1] = uint8_t(rgb >> 8);
      row[2] = uint8_t(rgb >> 16);
      row += 3;
    }
  }
  return out;
}

}  // namespace vantrel
