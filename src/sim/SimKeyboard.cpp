#include "sim/SimKeyboard.h"

#include <algorithm>

#include "core/keys/JogAxes.h"

namespace vantrel {

uint8_t TSimKeyboard::MapVirtualKey(uint8_t vk) {
  // A fixed, recognisable mapping is enough for tests: the US layout's codes for common keys.
  if (const TJogKeyInfo* jog = FindJogKey(vk)) return jog->ScanCode;
  switch (vk) {
    case 0x1B: return 0x01;  // Escape
    case 0x0D: return 0x1C;  // Enter
    case 0x20: return 0x39;  // Space
    default: return uint8_t(vk ^ 0x80);
  }
}

void TSimKeyboard::KeyEvent(uint8_t vk, uint8_t scan, uint32_t flags) { PostKeyEvent(0, vk, scan, flags); }

void TSimKeyboard::PostKeyEvent(TWindowHandle window, uint8_t vk, uint8_t scan, uint32_t flags) {
  TKeyEventRecord r{FClock.NowMs(), vk, scan, flags, window};
  std::function<void(const TKeyEventRecord&)> hook;
  {
    std::lock_guard<std::mutex> g(FLock);
    FEvents.push_back(r);
    hook = FOnKey;
  }
  if (hook) hook(r);
}

std::vector<TKeyEventRecord> TSimKeyboard::Events() const {
  std::lock_guard<std::mutex> g(FLock);
  return FEvents;
}

void TSimKeyboard::Clear() {
  std::lock_guard<std::mutex> g(FLock);
  FEvents.clear();
}

void TSimKeyboard::SetOnKey(std::function<void(const TKeyEventRecord&)> f) {
  std::lock_guard<std::mutex> g(FLock);
  FOnKey = std::move(f);
}

std::vector<uint8_t> TSimKeyboard::KeysDown() const {
  std::lock_guard<std::mutex> g(FLock);
  std::vector<uint8_t> down;
  for (const auto& e : FEvents) {
    if (e.PostedTo) continue;
    auto it = std::find(down.begin(), down.end(), e.VirtualKey);
    if (e.IsUp()) {
      if (it != down.end()) down.erase(it);
    } else if (it == down.end()) {
      down.push_back(e.VirtualKey);
    }
  }
  return down;
}

}  // namespace vantrel
