// Test probe: captures the control software's job progress window exactly as the server does (the
// 1000 ms timer tick, the search worker, the copy on the user-interface thread) and records it.
//
//   VantrelCaptureProbe OUTDIR SECONDS [off]
//
// "off" runs the same loop with BroadcastProgress off (the baseline of the idle processor benchmark).
// OUTDIR\captures.txt gets one flushed line per timer tick before it starts the next search:
//   tick MS CAPTURES CRC        (CAPTURES: copies made so far; CRC: the current checksum or -)
// and one line per new checksum, whose picture is written to OUTDIR\picture-N.bmp:
//   picture N MS CRC
// At the end: "cpu MS wall MS" (the process's processor time against the time it ran).
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/serverbase/RunningValues.h"
#include "core/capture/CurrentPicture.h"
#include "core/capture/JobProgressCapture.h"
#include "win32/Win32PixelCapture.h"
#include "win32/Win32ThreadPriority.h"
#include "win32/Win32UiDispatcher.h"
#include "win32/Win32WindowSystem.h"

using namespace vantrel;

namespace {

class TCountingCapture : public IPixelCapture {
 public:
  bool CaptureWindow(TWindowHandle w, int width, int height, TPixelImage& picture) override {
    const bool ok = FInner.CaptureWindow(w, width, height, picture);
    if (ok) ++Count;
    return ok;
  }
  std::atomic<int> Count{0};

 private:
  TWin32PixelCapture FInner;
};

int64_t FileTimeMs(const FILETIME& t) { return int64_t((uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: VantrelCaptureProbe OUTDIR SECONDS [off]\n");
    return 2;
  }
  const std::wstring dir = argv[1];
  const DWORD runMs = DWORD(_wtoi(argv[2])) * 1000;
  FILE* log = _wfopen((dir + L"\\captures.txt").c_str(), L"w");
  if (!log) return 3;

  TWin32UiDispatcher ui;
  TWin32WindowSystem windows;
  TCountingCapture pixels;
  TRunningValues values;
  values.Set(ServerIni::BroadcastProgress, !(argc > 3 && std::wstring(argv[3]) == L"off"));
  TCurrentPicture picture;
  auto capture =
      std::make_unique<TJobProgressCapture>(windows, pixels, ui, values, picture, LowerCurrentThreadPriority);

  const DWORD start = GetTickCount();
  std::string lastCrc;
  int pictures = 0;
  const UINT_PTR tmrCutProgress = SetTimer(nullptr, 0, 1000, nullptr);
  const UINT_PTR tmrWatch = SetTimer(nullptr, 0, 50, nullptr);
  MSG msg;
  while (GetTickCount() - start < runMs && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr) {
      const DWORD ms = GetTickCount() - start;
      if (msg.wParam == tmrCutProgress) {
        const std::string crc = picture.Crc();
        std::fprintf(log, "tick %lu %d %s\n", ms, pixels.Count.load(), crc.empty() ? "-" : crc.c_str());
        std::fflush(log);
        capture->Tick();
      } else if (msg.wParam == tmrWatch) {
        std::string crc = lastCrc;
        const std::vector<uint8_t> bmp = picture.CopyJobProgress(crc);
        if (!bmp.empty() && crc != lastCrc) {
          lastCrc = crc;
          ++pictures;
          const std::wstring file = dir + L"\\picture-" + std::to_wstring(pictures) + L".bmp";
          if (FILE* f = _wfopen(file.c_str(), L"wb")) {
            std::fwrite(bmp.data(), 1, bmp.size(), f);
            std::fclose(f);
          }
          std::fprintf(log, "picture %d %lu %s\n", pictures, ms, crc.c_str());
          std::fflush(log);
        }
      }
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, tmrCutProgress);
  KillTimer(nullptr, tmrWatch);
  capture.reset();

  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  std::fprintf(log, "cpu %lld wall %lu\n", (long long)(FileTimeMs(kernel) + FileTimeMs(user)), GetTickCount() - start);
  std::fclose(log);
  return 0;
}
