#include "core/keys/KeyGuard.h"

#include <algorithm>

#include "core/keys/KeyCommands.h"

namespace vantrel {

void TKeyGuardInjector::KeyEvent(uint8_t vk, uint8_t scan, uint32_t flags) {
  if (flags & KEYEVENTF_KEYUP_FLAG) {
    FInner.KeyEvent(vk, scan, flags);
    FBlock.Keys[vk] = 0;
  } else {
    FBlock.Keys[vk] = uint8_t(1 + (flags & KEYEVENTF_EXTENDEDKEY_FLAG));
    FInner.KeyEvent(vk, scan, flags);
  }
}

std::vector<uint8_t> ReleaseGuardedKeys(const TKeyGuardBlock& block, bool orderly, IKeyInjector& keys) {
  std::vector<uint8_t> released;
  auto release = [&](uint8_t vk, uint32_t ext) {
    keys.KeyEvent(vk, keys.MapVirtualKey(vk), ext | KEYEVENTF_KEYUP_FLAG);
    released.push_back(vk);
  };
  for (int vk = 0; vk < 256; ++vk)
    if (uint8_t state = block.Keys[vk].load()) release(uint8_t(vk), (state - 1u) & KEYEVENTF_EXTENDEDKEY_FLAG);
  if (!orderly)
    for (uint16_t vk : JogKeys())
      if (std::find(released.begin(), released.end(), vk) == released.end()) release(uint8_t(vk), 0);
  return released;
}

}  // namespace vantrel
