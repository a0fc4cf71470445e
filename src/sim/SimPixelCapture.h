#pragma once
// Simulated pixel capture: the pixels each window shows are set by the test; a capture stretches
// them like the real one. Windows without pixels cannot be read. Thread-safe.
#include <functional>
#include <map>
#include <mutex>

#include "core/platform/PixelCapture.h"

namespace vantrel {

class TSimPixelCapture : public IPixelCapture {
 public:
  // What the window shows (any size; the capture reads its top-left width x height, black beyond).
  void SetPixels(TWindowHandle w, TPixelImage pixels);
  void Fill(TWindowHandle w, int width, int height, uint32_t rgb);
  void SetPixel(TWindowHandle w, int x, int y, uint32_t rgb);
  void Forget(TWindowHandle w);
  // Called at the start of every capture (tests throw from it to simulate a failing copy).
  void SetOnCapture(std::function<void(TWindowHandle)> f);
  int Captures() const;

  bool CaptureWindow(TWindowHandle w, int width, int height, TPixelImage& picture) override;

 private:
  mutable std::mutex FLock;
  std::map<TWindowHandle, TPixelImage> FPixels;
  std::function<void(TWindowHandle)> FOnCapture;
  int FCaptures = 0;
};

}  // namespace vantrel
