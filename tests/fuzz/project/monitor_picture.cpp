// The monitor's check of a picture from the network: a layout it accepts lies inside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/monitor/BmpLayout.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  auto l = ReadBmpLayout(bytes);
  if (!l) return 0;
  if (l->Width <= 0 || l->Height <= 0 || l->BitsOffset > size || l->Stride * size_t(l->Height) > size - l->BitsOffset)
    std::abort();
  if (l->Colours && l->ColoursOffset + size_t(l->Colours) * 4 > size) std::abort();
  if (l->Compression == kBmpBitFields && l->MasksOffset + 12 > size) std::abort();
  volatile uint8_t last = bytes[l->BitsOffset + l->Stride * size_t(l->Height) - 1];  // ASan checks the read
  (void)last;
  return 0;
}
