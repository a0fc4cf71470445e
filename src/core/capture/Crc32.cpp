#include "core/capture/Crc32.h"

#include <zlib.h>

#include <cstdio>

namespace vantrel {

std::string CrcOfStream(const uint8_t* data, size_t size, uint32_t initial) {
  // The last four bytes are never covered. The stream's blocks of 1000 bytes follow each other in
  // memory, so one pass over the covered bytes feeds every byte in the order read.
  const size_t covered = size > 4 ? size - 4 : 0;
  // zlib complements the register before and after its CRC-32 of ISO-HDLC: starting it from the
  // complement of our register gives the complemented result that the checksum writes.
  // zlib answers 0 for no buffer at all, so nothing covered is handled here.
  const uLong start = uLong(initial ^ 0xFFFFFFFFu);
  const uLong r = covered ? crc32_z(start, data, covered) : start;
  char text[9];
  std::snprintf(text, sizeof text, "%08X", unsigned(r & 0xFFFFFFFFu));
  return text;
}

std::string CrcOfStream(const std::vector<uint8_t>& stream, uint32_t initial) {
  return CrcOfStream(stream.data(), stream.size(), initial);
}

}  // namespace vantrel
