#include "core/capture/JobProgressCapture.h"

#include "core/capture/BmpWriter.h"
#include "core/capture/ProgressFormSearch.h"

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
  if (!FValues.Get(ServerIni::BroadcastProgress)) return;
  if (SearchOutstanding()) return;
  if (FWindows.FindTopLevel(KeyPadFormClassName, KeyPadFormTitle) != 0) return;
  CreateWorker();
  FFindWindowThread->Search();
}

void TJobProgressCapture::LookEvery(int64_t periodMs) {
  CreateWorker();
  FFindWindowThread->LookEvery(periodMs, [this] { return MayLook(); });
}

void TJobProgressCapture::CreateWorker() {
  if (!FFindWindowThread)
    FFindWindowThread = std::make_unique<TFindWindowThread>(
        FWindows, FUi,
        [this](TWindowHandle found) {
          FImageSourceHandle.store(found);
          if (!found && FOnLook) FOnLook(false, {});
        },
        [this](TWindowHandle found) {
          bool copied = false;
          try {
            copied = BuildImageMemoryStream(found);
          } catch (...) {
            if (FOnLook) FOnLook(false, {});
            throw;
          }
          if (FOnLook) FOnLook(copied, copied ? FPicture.Crc() : std::string());
        },
        FLowerPriority);
}

bool TJobProgressCapture::MayLook() {
  if (!FValues.Get(ServerIni::BroadcastProgress)) return false;
  // No form of the control software at all (the usual idle case): no KeyPad, and the search would
  // find nothing; one question answers both.
  if (!AnyControlForm(FWindows)) {
    FImageSourceHandle.store(0);
    if (FOnLook) FOnLook(false, {});
    return false;
  }
  return FWindows.FindTopLevel(KeyPadFormClassName, KeyPadFormTitle) == 0;
}

bool TJobProgressCapture::BuildImageMemoryStream(TWindowHandle source) {
  TRect r;
  if (!source || !FWindows.GetRect(source, r)) return false;  // closed since the search
  const int w = r.Width(), h = r.Height();
  if (w <= 0 || h <= 0) return false;  // nothing to show
  TPixelImage surface;
  if (!FPixels.CaptureWindow(source, w, h, surface)) return false;
  if (surface.Width != w + 1 || surface.Height != h + 1) return false;
  FPicture.SetPicture(EncodeBmp(surface));
  return true;
}

}  // namespace vantrel
