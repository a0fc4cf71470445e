#include "sim/SimPixelCapture.h"

namespace vantrel {

void TSimPixelCapture::SetPixels(TWindowHandle w, TPixelImage pixels) {
  std::lock_guard<std::mutex> g(FLock);
  FPixels[w] = std::move(pixels);
}

void TSimPixelCapture::Fill(TWindowHandle w, int width, int height, uint32_t rgb) {
  TPixelImage p;
  p.Resize(width, height, rgb);
  SetPixels(w, std::move(p));
}

void TSimPixelCapture::SetPixel(TWindowHandle w, int x, int y, uint32_t rgb) {
  std::lock_guard<std::mutex> g(FLock);
  FPixels.at(w).SetPixel(x, y, rgb);
}

void TSimPixelCapture::Forget(TWindowHandle w) {
  std::lock_guard<std::mutex> g(FLock);
  FPixels.erase(w);
}

void TSimPixelCapture::SetOnCapture(std::function<void(TWindowHandle)> f) {
  std::lock_guard<std::mutex> g(FLock);
  FOnCapture = std::move(f);
}

int TSimPixelCapture::Captures() const {
  std::lock_guard<std::mutex> g(FLock);
  return FCaptures;
}

bool TSimPixelCapture::CaptureWindow(TWindowHandle w, int width, int height, TPixelImage& picture) {
  std::function<void(TWindowHandle)> hook;
  TPixelImage source;
  {
    std::lock_guard<std::mutex> g(FLock);
    ++FCaptures;
    hook = FOnCapture;
    auto it = FPixels.find(w);
    if (it == FPixels.end() || width <= 0 || height <= 0) return false;
    source.Resize(width, height);
    const TPixelImage& shown = it->second;
    for (int y = 0; y < height && y < shown.Height; ++y)
      for (int x = 0; x < width && x < shown.Width; ++x) source.SetPixel(x, y, shown.Pixel(x, y));
  }
  if (hook) hook(w);
  picture = StretchPixels(source, width + 1, height + 1);
  return true;
}

}  // namespace vantrel
