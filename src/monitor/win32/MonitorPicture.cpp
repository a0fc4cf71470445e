#include "monitor/win32/MonitorPicture.h"

#include <cstring>

#include "core/monitor/BmpLayout.h"

namespace vantrel {

TPicture::~TPicture() {
  if (FBitmap) DeleteObject(FBitmap);
}

bool TPicture::LoadFromBytes(const std::vector<uint8_t>& bytes) {
  const std::optional<TBmpLayout> l = ReadBmpLayout(bytes);
  if (!l) return false;
  // A BITMAPINFO of our own (plain header, then masks or colours), so GDI never reads a header
  // larger than the one it is told about.
  const uint8_t* p = bytes.data();
  const size_t masks = l->MasksOffset ? 12 : 0;
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + masks + size_t(l->Colours) * 4);
  std::memcpy(info.data(), p + 14, sizeof(BITMAPINFOHEADER));
  auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  bih->biSize = sizeof(BITMAPINFOHEADER);
  bih->biClrUsed = l->Colours;
  bih->biSizeImage = 0;
  if (masks) std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), p + l->MasksOffset, masks);
  if (l->Colours) std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), p + l->ColoursOffset, size_t(l->Colours) * 4);
  const int width = l->Width, height = l->Height;
  const size_t offBits = l->BitsOffset;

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
