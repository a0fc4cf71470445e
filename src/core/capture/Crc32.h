#pragma once
// The checksum of the job progress picture: CRC-32 (reflected polynomial 0xEDB88320) over all bytes
// of a stream except its last four, started from a register value chosen by the caller, complemented
// at the end and written as 8 upper-case hexadecimal digits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// The register value the picture's checksum starts from.
constexpr uint32_t ImageCrcInitial = 0x000026D2;

// Reads the first size-4 bytes in blocks of 1000 (a stream of four bytes or fewer covers nothing).
std::string CrcOfStream(const uint8_t* data, size_t size, uint32_t initial);
std::string CrcOfStream(const std::vector<uint8_t>& stream, uint32_t initial);

}  // namespace vantrel
