#include "core/base/DeviceCode.h"

#include <cstdint>

namespace vantrel {

std::string DeviceCode(std::string_view deviceId) {
  uint32_t h = 2166136261u;
  for (char c : deviceId) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    h = (h ^ b) * 16777619u;
  }
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  std::string code;
  for (size_t i = 0; i < kDeviceCodeLength; ++i) code += kDeviceCodeAlphabet[(h >> (27 - 5 * i)) & 31];
  return code;
}

}  // namespace vantrel
