#pragma once
// The record behind the key guard. A key that a process has pressed stays down in the system after
// that process has ended, until some live process sends its release: a server that ends without
// its orderly exit (a crash, End task, a killed process) would leave a held jog key down and the
// machine moving. So the server keeps, in a block of memory it shares with a small guard process
// that outlives it, which keys it has down right now; when the server has ended any other way than
// its orderly exit, the guard sends the release of every key the block holds down and of every jog
// key, and nothing else.
//
// TKeyGuardInjector wraps the key-injector role: it marks a key before sending its press and
// clears it after sending its release, so a server that dies between the two leaves the key marked
// (at worst a key that was just released gets one more release). Presses and releases of one key
// never race each other: jog presses and whole keystrokes run under the command lock, and jog
// presses and held-key releases under the held-key record's lock.
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/platform/KeyInjector.h"

namespace vantrel {

// Plain bytes only (no pointers), so both processes read it at their own addresses.
struct TKeyGuardBlock {
  // Per virtual key: 0 up; otherwise 1 + the extended-key flag of its press.
  std::atomic<uint8_t> Keys[256];
};
static_assert(std::atomic<uint8_t>::is_always_lock_free, "the block is shared between processes");

class TKeyGuardInjector : public IKeyInjector {
 public:
  TKeyGuardInjector(IKeyInjector& inner, TKeyGuardBlock& block) : FInner(inner), FBlock(block) {}
  uint8_t MapVirtualKey(uint8_t vk) override { return FInner.MapVirtualKey(vk); }
  void KeyEvent(uint8_t vk, uint8_t scan, uint32_t flags) override;
  // Leaves the record alone: the system's key state follows the input stream only.
  void PostKeyEvent(TWindowHandle window, uint8_t vk, uint8_t scan, uint32_t flags) override {
    FInner.PostKeyEvent(window, vk, scan, flags);
  }

 private:
  IKeyInjector& FInner;
  TKeyGuardBlock& FBlock;
};

// The guard's releases, in this order: every key the block holds down (with the extended flag of
// its press), then, when the server ended without its orderly exit, every jog key not among them.
// Returns the keys released.
std::vector<uint8_t> ReleaseGuardedKeys(const TKeyGuardBlock& block, bool orderly, IKeyInjector& keys);

}  // namespace vantrel
