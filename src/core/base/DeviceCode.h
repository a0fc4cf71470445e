#pragma once
// The approval code of a device ID: four characters the server's approval box shows in large type
// and the registering device shows while it waits, so that the operator can see that the box is
// about the device in hand before answering Yes. The same derivation runs in the pendant page
// (deviceCode in page/devicecode.js); both must give the same code for every ID.
//
// Derivation: the ID's UTF-8 bytes with ASCII letters in lower case (IDs are compared without regard
// to ASCII letter case), FNV-1a (32 bits), then the MurmurHash3 finaliser; the top 20 bits, five at
// a time, pick characters of kDeviceCodeAlphabet (Crockford's base 32: no I, L, O or U).
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr std::string_view kDeviceCodeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr size_t kDeviceCodeLength = 4;

std::string DeviceCode(std::string_view deviceId);

}  // namespace vantrel
