#include "sim/SimControlProgram.h"

namespace vantrel {

TSimControlProgram::TSimControlProgram(TSimWindowSystem& windows, TSimPixelCapture& pixels, TSimKeyboard& keyboard)
    : FWindows(windows), FPixels(pixels) {
  FMain = windows.CreateWindow("ThunderRT6FormDC", "Vantrel Control (simulated)", 0, true, {0, 0, 640, 480});
  windows.CreateWindow("Button", "", FMain, true, {10, 10, 100, 40});
  FFrame = windows.CreateWindow("Button", "", FMain, true, {10, 50, 230, 120});
  windows.CreateWindow("ThunderRT6UserControlDC", "", FFrame, true, {12, 52, 100, 60});
  FProgress = windows.CreateWindow("ThunderRT6UserControlDC", "", FFrame, true,
                                   {20, 70, 20 + ProgressWidth, 70 + ProgressHeight});
  Paint();
  keyboard.SetOnKey([this](const TKeyEventRecord& e) { HandleKey(e); });
}

void TSimControlProgram::Step() {
  {
    std::lock_guard<std::mutex> g(FLock);
    if (!FRunning || !FProgress) return;
    ++FSeconds;
    if (FJobSeconds > 0 && FSeconds >= FJobSeconds) {
      FWindows.DestroyWindow(FFrame);
      FFrame = FProgress = 0;
      FRunning = false;
      return;
    }
  }
  Paint();
}

void TSimControlProgram::SetJobSeconds(int seconds) {
  std::lock_guard<std::mutex> g(FLock);
  FJobSeconds = seconds;
}

void TSimControlProgram::SetRunning(bool running) {
  std::lock_guard<std::mutex> g(FLock);
  FRunning = running;
}

bool TSimControlProgram::Running() const {
  std::lock_guard<std::mutex> g(FLock);
  return FRunning;
}

TWindowHandle TSimControlProgram::KeyPad() const {
  std::lock_guard<std::mutex> g(FLock);
  return FKeyPad;
}

void TSimControlProgram::Paint() {
  int seconds;
  TWindowHandle progress;
  {
    std::lock_guard<std::mutex> g(FLock);
    seconds = FSeconds;
    progress = FProgress;
  }
  if (!progress) return;
  // A dark strip with a green bar that grows one step a second and a moving white tick.
  TPixelImage img;
  img.Resize(ProgressWidth, ProgressHeight, 0x202830);
  int done = (seconds * 4) % ProgressWidth;
  for (int y = 6; y < ProgressHeight - 6; ++y)
    for (int x = 0; x < done; ++x) img.SetPixel(x, y, 0x30C050);
  for (int y = 0; y < ProgressHeight; ++y) img.SetPixel((seconds * 7) % ProgressWidth, y, 0xFFFFFF);
  FPixels.SetPixels(progress, img);
}

void TSimControlProgram::HandleKey(const TKeyEventRecord& e) {
  if (e.IsUp()) return;
  std::lock_guard<std::mutex> g(FLock);
  uint8_t previous = FLastKey;
  FLastKey = e.VirtualKey;
  switch (e.VirtualKey) {
    case 0x4B:  // K
      if (!FKeyPad) FKeyPad = FWindows.CreateWindow("ThunderRT6FormDC", "KeyPad", 0, true, {300, 100, 500, 300});
      break;
    case 0x1B:  // Escape closes the KeyPad, else the tool dialog
      if (FKeyPad) {
        FWindows.DestroyWindow(FKeyPad);
        FKeyPad = 0;
      } else if (FToolDialog) {
        FWindows.DestroyWindow(FToolDialog);
        FToolDialog = 0;
      }
      break;
    case 0x0D:
    case 0x20: FRunning = !FRunning; break;
    case 0x31:  // "C1": the tool-change dialog
      if (previous == 0x43 && !FToolDialog) {
        FToolDialog = FWindows.CreateWindow("#32770", "Tool change", 0, true, {200, 200, 400, 300});
        FWindows.CreateWindow("Static", "Enter the tool number", FToolDialog);
      }
      break;
  }
}

}  // namespace vantrel
