// Cost of one job progress capture of a 400 x 120 progress window (copy of the pixels stretched to
// 401 x 121, BMP encoding, checksum, swap into the current picture) against a memcpy of the same
// number of bytes, both measured in this run; and the checksum against zlib's crc32 over the same
// covered bytes in the same process (goal: at most 1.1 times). Prints ratios; it is not a test.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/capture/BmpWriter.h"
#include "core/capture/Crc32.h"
#include "core/capture/CurrentPicture.h"
#include "sim/SimPixelCapture.h"

using namespace vantrel;
using Clock = std::chrono::steady_clock;

namespace {

template <typename F>
double BestNsPerRun(int runs, F&& f) {
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i) f(i);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / runs;
    if (ns < best) best = ns;
  }
  return best;
}

volatile uint8_t Sink;

}  // namespace

int main() {
  const int w = 400, h = 120;
  const TWindowHandle window = 0x1000;
  TSimPixelCapture pixels;
  TPixelImage shown;
  shown.Resize(w, h);
  for (size_t i = 0; i < shown.Pixels.size(); ++i) shown.Pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  pixels.SetPixels(window, shown);
  TCurrentPicture picture;

  const size_t bytes = BmpFileSize(w + 1, h + 1);
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);

  const double copyNs = BestNsPerRun(2000, [&](int i) {
    from[size_t(i) % bytes] = uint8_t(i);
    std::memcpy(to.data(), from.data(), bytes);
    Sink = to[size_t(i) % bytes];
  });
  TPixelImage surface;
  const double captureNs = BestNsPerRun(100, [&](int) { pixels.CaptureWindow(window, w, h, surface); });
  std::vector<uint8_t> bmp;
  const double encodeNs = BestNsPerRun(100, [&](int) { bmp = EncodeBmp(surface); });
  const double crcNs = BestNsPerRun(100, [&](int) { Sink = uint8_t(CrcOfStream(bmp, ImageCrcInitial)[0]); });
  const double zlibNs = BestNsPerRun(100, [&](int) { Sink = uint8_t(crc32_z(0, bmp.data(), bmp.size() - 4)); });
  const double wholeNs = BestNsPerRun(100, [&](int) {
    pixels.CaptureWindow(window, w, h, surface);
    picture.SetPicture(EncodeBmp(surface));
  });

  std::printf("job progress capture of a %dx%d window (%zu-byte BMP), best of 5 rounds\n", w, h, bytes);
  std::printf("  memcpy of the same bytes (baseline) %10.1f us\n", copyNs / 1000);
  std::printf("  simulated copy, stretched           %10.1f us  ratio %6.1f\n", captureNs / 1000, captureNs / copyNs);
  std::printf("  BMP encoding                        %10.1f us  ratio %6.1f\n", encodeNs / 1000, encodeNs / copyNs);
  std::printf("  checksum                            %10.1f us  ratio %6.1f\n", crcNs / 1000, crcNs / copyNs);
  std::printf("  zlib crc32 of the covered bytes     %10.1f us  checksum / zlib %4.2f (goal <= 1.10)\n", zlibNs / 1000,
              crcNs / zlibNs);
  std::printf("  whole capture (copy+encode+checksum+swap) %4.1f us  ratio %6.1f\n", wholeNs / 1000, wholeNs / copyNs);
  return 0;
}
