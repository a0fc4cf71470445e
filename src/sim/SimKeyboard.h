#pragma once
// Simulated key injector: records every key event with the clock's time and lets a simulated
// control program react to it.
#include <functional>
#include <mutex>
#include <vector>

#include "core/platform/Clock.h"
#include "core/platform/KeyInjector.h"

namespace vantrel {

struct TKeyEventRecord {
  int64_t TimeMs = 0;
  uint8_t VirtualKey = 0;
  uint8_t ScanCode = 0;
  uint32_t Flags = 0;
  TWindowHandle PostedTo = 0;  // 0: into the input stream; else the window it was posted to
  bool IsUp() const { return (Flags & KEYEVENTF_KEYUP_FLAG) != 0; }
  bool operator==(const TKeyEventRecord&) const = default;
};

class TSimKeyboard : public IKeyInjector {
 public:
  explicit TSimKeyboard(IClock& clock) : FClock(clock) {}
  uint8_t MapVirtualKey(uint8_t vk) override;
  void KeyEvent(uint8_t vk, uint8_t scan, uint32_t flags) override;
  void PostKeyEvent(TWindowHandle window, uint8_t vk, uint8_t scan, uint32_t flags) override;

  std::vector<TKeyEventRecord> Events() const;
  void Clear();
  void SetOnKey(std::function<void(const TKeyEventRecord&)> f);
  // Keys pressed and not yet released in the input stream, in press order.
  std::vector<uint8_t> KeysDown() const;

 private:
  IClock& FClock;
  mutable std::mutex FLock;
  std::vector<TKeyEventRecord> FEvents;
  std::function<void(const TKeyEventRecord&)> FOnKey;
};

}  // namespace vantrel
