#include "core/monitor/BmpLayout.h"

#include <climits>
#include "core/monitor/MonitorErrors.h"

namespace vantrel {

namespace {
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
}  // namespace

std::optional<TBmpLayout> ReadBmpLayout(const std::vector<uint8_t>& bytes) {
  const size_t size = bytes.size();
  if (size < kFileHeader + kInfoHeader || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
  const uint8_t* p = bytes.data();
  const uint64_t offBits = U32(p + 10);
  const uint64_t headerSize = U32(p + 14);
  if (headerSize < kInfoHeader || headerSize > size - kFileHeader) return std::nullopt;
  const int32_t width = int32_t(U32(p + 18));
  const int32_t rawHeight = int32_t(U32(p + 22));
  const uint16_t planes = U16(p + 26), bitCount = U16(p + 28);
  const uint32_t compression = U32(p + 30);
  const uint32_t clrUsed = U32(p + 46);
  if (rawHeight == INT32_MIN || planes != 1) return std::nullopt;
  const int64_t height = rawHeight < 0 ? -int64_t(rawHeight) : rawHeight;
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return std::nullopt;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return std::nullopt;

  TBmpLayout l;
  l.Width = width;
  l.Height = int(height);
  l.TopDown = rawHeight < 0;
  l.BitCount = bitCount;
  l.Compression = compression;
  uint64_t tableEnd = kFileHeader + headerSize;
  if (compression == kBmpBitFields) {
    // The masks follow a plain header and sit inside the larger ones, at the same place.
    if (bitCount != 16 && bitCount != 32) return std::nullopt;
    if (headerSize > kInfoHeader && headerSize < kInfoHeader + 12) return std::nullopt;
    l.MasksOffset = kFileHeader + kInfoHeader;
    if (headerSize == kInfoHeader) tableEnd += 12;
  } else if (compression != kBmpRgb) {
    return std::nullopt;
  }
  if (bitCount <= 8) {
    l.Colours = clrUsed == 0 || clrUsed > (1u << bitCount) ? 1u << bitCount : clrUsed;
    l.ColoursOffset = size_t(tableEnd);
    tableEnd += uint64_t(l.Colours) * 4;
  }
  l.Stride = size_t(((uint64_t(width) * bitCount + 31) / 32) * 4);
  if (tableEnd > size || offBits < tableEnd || offBits + uint64_t(l.Stride) * uint64_t(height) > size)
    return std::nullopt;
  l.BitsOffset = size_t(offBits);
  return l;
}

std::string PictureBytesTooLargeText() {
  return "Picture too large: more than " + std::to_string(kMaxPictureBytes >> 20) + " MB";
}

void CheckPictureSize(const std::vector<uint8_t>& bytes) {
  if (bytes.size() > kMaxPictureBytes) throw EMonitorPictureTooLarge(PictureBytesTooLargeText());
  if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M') return;
  const int64_t width = int32_t(U32(bytes.data() + 18)), height = int32_t(U32(bytes.data() + 22));
  if (width > kMaxPictureSide || height > kMaxPictureSide || -height > kMaxPictureSide)
    throw EMonitorPictureTooLarge("Picture too large: " + std::to_string(width) + " x " +
                                  std::to_string(height < 0 ? -height : height) + " pixels");
}

}  // namespace vantrel
