#pragma once
// The job progress picture of the Windows monitor: a BMP file's bytes decoded into a bitmap of the
// screen's format, drawn at its own size, centred in a rectangle and cut to it.
#include <windows.h>

#include <cstdint>
#include <vector>

namespace vantrel {

class TPicture {
 public:
  TPicture() = default;
  ~TPicture();
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // Decodes a BMP file; false (and the picture unchanged) when the bytes are not one.
  bool LoadFromBytes(const std::vector<uint8_t>& bytes);
  bool Empty() const { return FBitmap == nullptr; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Centred in area, cut to it.
  void Draw(HDC dc, const RECT& area) const;

 private:
  HBITMAP FBitmap = nullptr;
  int FWidth = 0;
  int FHeight = 0;
};

}  // namespace vantrel
