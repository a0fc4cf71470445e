#pragma once
// The job progress capture of the server's main window: the timer tick that starts a search for the
// control software's progress window, and the copy of the window found into the current picture.
//
// The owner (the Windows main window, the native server) creates one TJobProgressCapture on its
// user-interface thread, either calls Tick() from its 1000 ms timer or lets the search worker look
// every 1000 ms by itself (LookEvery), and destroys it on that thread before the roles it was given.
// Remote-method workers read the picture through TCurrentPicture.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/serverbase/RunningValues.h"
#include "core/platform/UiDispatcher.h"
#include "core/platform/WindowSystem.h"
#include "core/capture/CurrentPicture.h"
#include "core/capture/FindWindowThreadClass.h"
#include "core/platform/PixelCapture.h"

namespace vantrel {

// The KeyPad of the control software; while it is open nothing is captured. Always these two texts,
// whatever the KeyPad settings say.
extern const char* const KeyPadFormClassName;  // "ThunderRT6FormDC"
extern const char* const KeyPadFormTitle;      // "KeyPad"

class TJobProgressCapture {
 public:
  // lowerPriority runs first on the search worker to lower its priority one step below normal
  // (empty: the platform has no such step).
  TJobProgressCapture(IWindowSystem& windows, IPixelCapture& pixels, IUiDispatcher& ui, const TRunningValues& values,
                      TCurrentPicture& picture, std::function<void()> lowerPriority = {});
  // User-interface thread: abandons an outstanding search and waits for the worker to end.
  ~TJobProgressCapture();
  TJobProgressCapture(const TJobProgressCapture&) = delete;
  TJobProgressCapture& operator=(const TJobProgressCapture&) = delete;

  // The capture timer's tick (user-interface thread). Starts a search unless BroadcastProgress is off,
  // a search is outstanding, or the KeyPad is open. The first search starts the worker, which then
  // stays for the next ones.
  void Tick();

  // Instead of Tick() from a timer (user-interface thread, once): the search worker makes the same
  // checks and search every periodMs itself, so that a look that finds nothing never wakes the
  // user-interface thread; only the copy of a window found runs there.
  void LookEvery(int64_t periodMs);

  // Each look's outcome (job state): found false when no progress window was found or it closed
  // before its copy; found true with the checksum of the picture copied. Runs on the search worker
  // or the user-interface thread, one look at a time; must not block. Set before the first look.
  // Looks that are not made (capture off, KeyPad open) tell nothing.
  using TLookReport = std::function<void(bool found, const std::string& crc)>;
  void SetOnLook(TLookReport report) { FOnLook = std::move(report); }

  bool SearchOutstanding() const { return FFindWindowThread && FFindWindowThread->Outstanding(); }
  TWindowHandle ImageSourceHandle() const { return FImageSourceHandle.load(); }

  // Copies the window into a new current picture (user-interface thread); false when the window is
  // gone or cannot be read, which leaves the current picture as it is. Errors propagate to the caller.
  bool BuildImageMemoryStream(TWindowHandle source);

 private:
  void CreateWorker();
  bool MayLook();  // search worker: Tick's checks with the fewest questions to the window system

  IWindowSystem& FWindows;
  IPixelCapture& FPixels;
  IUiDispatcher& FUi;
  const TRunningValues& FValues;
  TCurrentPicture& FPicture;
  std::function<void()> FLowerPriority;
  TLookReport FOnLook;
  std::unique_ptr<TFindWindowThread> FFindWindowThread;
  std::atomic<TWindowHandle> FImageSourceHandle{0};
};

}  // namespace vantrel
