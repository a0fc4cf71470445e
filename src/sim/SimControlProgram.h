#pragma once
// A simulated control program on the simulated platform: the main window with the progress window's
// structure (two "Button" children, the second holding two "ThunderRT6UserControlDC" children), a
// job whose progress picture changes every second while it runs, and reactions to keys (K opens the
// KeyPad, Escape closes it, Enter/Space start and pause the job, "C1" opens a tool dialog).
#include <cstdint>
#include <mutex>
#include <string>

#include "sim/SimKeyboard.h"
#include "sim/SimPixelCapture.h"
#include "sim/SimWindowSystem.h"

namespace vantrel {

class TSimControlProgram {
 public:
  static constexpr int ProgressWidth = 200;
  static constexpr int ProgressHeight = 27;

  TSimControlProgram(TSimWindowSystem& windows, TSimPixelCapture& pixels, TSimKeyboard& keyboard);

  // Advances the job by one second when it runs and repaints the progress window.
  void Step();
  void SetRunning(bool running);
  // seconds > 0: the job ends after that many seconds of running, and the form that holds the
  // progress window closes with it (as the real program's does).
  void SetJobSeconds(int seconds);
  bool Running() const;
  TWindowHandle KeyPad() const;
  // The program's reaction to one key event (installed as the keyboard's hook by the constructor;
  // a caller that installs its own hook passes the events on here).
  void HandleKey(const TKeyEventRecord& e);

 private:
  void Paint();

  TSimWindowSystem& FWindows;
  TSimPixelCapture& FPixels;
  mutable std::mutex FLock;
  TWindowHandle FMain = 0, FFrame = 0, FProgress = 0, FKeyPad = 0, FToolDialog = 0;
  bool FRunning = true;
  int FSeconds = 0;
  int FJobSeconds = 0;
  uint8_t FLastKey = 0;
};

}  // namespace vantrel
