#include "monitor/win32/MonitorPicture.h"

#include <cstring>

namespace vantrel {

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr int64_t kMaxSide = 16384;
constexpr int64_t kMaxPixels = 64LL * 1024 * 1024;

}  // namespace

TPicture::~TPicture() {
  if (FBitmap) DeleteObject(FBitmap);
}

bool TPicture::LoadFromBytes(const std::vector<uint8_t>& bytes) {
  // Everything GDI reads is checked against the buffer first: the bytes come from the network.
  const size_t size = bytes.size();
  if (size < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint8_t* p = bytes.data();
  const uint32_t offBits = U32(p + 10);
  const uint32_t headerSize = U32(p + 14);
  if (headerSize < 40 || headerSize > size - 14) return false;
  const int32_t width = int32_t(U32(p + 18));
  const int32_t rawHeight = int32_t(U32(p + 22));
  const uint16_t planes = U16(p + 26), bitCount = U16(p + 28);
  const uint32_t compression = U32(p + 30);
  uint32_t colours = U32(p + 46);
  if (rawHeight == INT32_MIN) return false;
  const int64_t height = rawHeight < 0 ? -int64_t(rawHeight) : rawHeight;
  if (planes != 1 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      int64_t(width) * height > kMaxPixels)
    return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return false;
  // Bit-field masks follow a plain header, and sit inside the larger ones at the same place.
  const bool bitFields = compression == BI_BITFIELDS;
  if (bitFields) {
    if ((bitCount != 16 && bitCount != 32) || (headerSize > 40 && headerSize < 52)) return false;
  } else if (compression != BI_RGB) {
    return false;
  }
  if (bitCount <= 8) {
    if (colours == 0 || colours > (1u << bitCount)) colours = 1u << bitCount;
  } else {
    colours = 0;
  }
  const uint32_t trailingMasks = bitFields && headerSize == 40 ? 12 : 0;
  const uint64_t infoSize = uint64_t(headerSize) + trailingMasks + uint64_t(colours) * 4;
  const uint64_t stride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
  if (14 + infoSize > size || offBits < 14 + infoSize || uint64_t(offBits) + stride * uint64_t(height) > size)
    return false;

  // A BITMAPINFO of our own (plain header, then masks or colours), so GDI never reads a header
  // larger than the one it is told about.
  const uint32_t masks = bitFields ? 12 : 0;
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + masks + colours * 4);
  std::memcpy(info.data(), p + 14, sizeof(BITMAPINFOHEADER));
  auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  bih->biSize = sizeof(BITMAPINFOHEADER);
  bih->biClrUsed = colours;
  bih->biSizeImage = 0;
  if (bitFields) std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), p + 14 + 40, 12);
  if (colours) std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), p + 14 + headerSize, colours * 4);

  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, int(height));
  bool ok = false;
  if (bitmap) {
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, bitmap);
    ok = SetDIBitsToDevice(mem, 0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), p + offBits,
                           reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS) > 0;
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  ReleaseDC(nullptr, screen);
  if (!ok) {
    if (bitmap) DeleteObject(bitmap);
    return false;
  }
  if (FBitmap) DeleteObject(FBitmap);
  FBitmap = bitmap;
  FWidth = width;
  FHeight = int(height);
  return true;
}

void TPicture::Draw(HDC dc, const RECT& area) const {
  if (!FBitmap) return;
  const int aw = area.right - area.left, ah = area.bottom - area.top;
  const int x = area.left + (aw - FWidth) / 2, y = area.top + (ah - FHeight) / 2;
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, FBitmap);
  BitBlt(dc, x, y, FWidth, FHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  RestoreDC(dc, saved);
}

}  // namespace vantrel
