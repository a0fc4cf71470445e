#include "core/capture/JobProgressCapture.h"

#include "core/capture/BmpWriter.h"

namespace vantrel {

const char* const KeyPadFormClassName = "ThunderRT6FormDC";
const char* const KeyPadFormTitle = "KeyPad";

TJobProgressCapture::TJobProgressCapture(IWindowSystem& windows, IPixelCapture& pixels, IUiDispatcher& ui,
                                         const TRunningValues& values, TCurrentPicture& picture,
                                         std::function<void()> lowerPriority)
    : FWindows(windows),
      FPixels(pixels),
      FUi(ui),
      FValues(values),
      FPicture(picture),
      FLowerPriority(std::move(lowerPriority)) {}

TJobProgressCapture::~TJobProgressCapture() { FFindWindowThread.reset(); }

void TJobProgressCapture::Tick() {
  if (!FValues.BroadcastProgress()) return;
  if (SearchOutstanding()) return;
  if (FWindows.FindTopLevel(KeyPadFormClassName, KeyPadFormTitle) != 0) return;
  if (!FFindWindowThread)
    FFindWindowThread = std::make_unique<TFindWindowThread>(
        FWindows, FUi, [this](TWindowHandle found) { FImageSourceHandle.store(found); },
        [this](TWindowHandle found) { BuildImageMemoryStream(found); }, FLowerPriority);
  FFindWindowThread->Search();
}

void TJobProgressCapture::BuildImageMemoryStream(TWindowHandle source) {
  TRect r;
  if (!source || !FWindows.GetRect(source, r)) return;  // closed since the search
  const int w = r.Width(), h = r.Height();
  if (w <= 0 || h <= 0) return;  // nothing to show
  TPixelImage surface;
  if (!FPixels.CaptureWindow(source, w, h, surface)) return;
  if (surface.Width != w + 1 || surface.Height != h + 1) return;
  FPicture.SetPicture(EncodeBmp(surface));
}

}  // namespace vantrel
