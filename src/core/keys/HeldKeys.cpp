#include "core/keys/HeldKeys.h"

#include <algorithm>

#include "core/base/Text.h"

namespace vantrel {

void THeldKeys::Press(uint16_t vk, uint64_t connectionId, const std::string& deviceId, int64_t nowMs,
                      const std::function<void()>& press) {
  std::lock_guard<std::mutex> g(FLock);
  press();
  auto it = std::find_if(FKeys.begin(), FKeys.end(), [&](const THeld& h) { return h.Key == vk; });
  if (it == FKeys.end()) it = FKeys.insert(FKeys.end(), THeld{vk, {}});
  std::string device = AsciiLower(deviceId);
  auto holder = std::find_if(it->Holders.begin(), it->Holders.end(),
                             [&](const THolder& h) { return h.Connection == connectionId && h.Device == device; });
  if (holder == it->Holders.end()) it->Holders.push_back(THolder{connectionId, std::move(device), nowMs});
  else holder->LastCallMs = nowMs;
  FAnyHeld = true;
  if (FOnPress) FOnPress();
}

void THeldKeys::SetOnPress(std::function<void()> onPress) {
  std::lock_guard<std::mutex> g(FLock);
  FOnPress = std::move(onPress);
}

void THeldKeys::ReleaseAll(std::optional<uint16_t> first) {
  std::lock_guard<std::mutex> g(FLock);
  if (first) FRelease(*first);
  for (const THeld& h : FKeys)
    if (!first || h.Key != *first) FRelease(h.Key);
  FKeys.clear();
  FAnyHeld = false;
}

std::vector<uint16_t> THeldKeys::ReleaseConnection(uint64_t connectionId) {
  if (!FAnyHeld) return {};
  std::lock_guard<std::mutex> g(FLock);
  return ReleaseWhereLocked([&](THeld& k) {
    std::erase_if(k.Holders, [&](const THolder& h) { return h.Connection == connectionId; });
    return k.Holders.empty();
  });
}

std::vector<uint16_t> THeldKeys::ReleaseDevice(const std::string& deviceId) {
  if (!FAnyHeld) return {};
  std::string device = AsciiLower(deviceId);
  std::lock_guard<std::mutex> g(FLock);
  return ReleaseWhereLocked([&](THeld& k) {
    std::erase_if(k.Holders, [&](const THolder& h) { return h.Device == device; });
    return k.Holders.empty();
  });
}

void THeldKeys::NoteCall(uint64_t connectionId, const std::string& deviceId, int64_t nowMs) {
  if (!FAnyHeld) return;
  std::string device = AsciiLower(deviceId);
  std::lock_guard<std::mutex> g(FLock);
  for (THeld& k : FKeys)
    for (THolder& h : k.Holders)
      if (h.Connection == connectionId || (!device.empty() && h.Device == device))
        h.LastCallMs = std::max(h.LastCallMs, nowMs);
}

std::vector<uint16_t> THeldKeys::ReleaseIdle(int64_t nowMs, int64_t idleMs) {
  if (!FAnyHeld) return {};
  std::lock_guard<std::mutex> g(FLock);
  return ReleaseWhereLocked([&](THeld& k) {
    return std::all_of(k.Holders.begin(), k.Holders.end(),
                       [&](const THolder& h) { return nowMs - h.LastCallMs >= idleMs; });
  });
}

std::vector<uint16_t> THeldKeys::ReleaseWhereLocked(const std::function<bool(THeld&)>& ends) {
  std::vector<uint16_t> released;
  for (auto it = FKeys.begin(); it != FKeys.end();) {
    if (ends(*it)) {
      FRelease(it->Key);
      released.push_back(it->Key);
      it = FKeys.erase(it);
    } else {
      ++it;
    }
  }
  FAnyHeld = !FKeys.empty();
  return released;
}

std::vector<uint16_t> THeldKeys::Held() const {
  std::lock_guard<std::mutex> g(FLock);
  std::vector<uint16_t> r;
  for (const THeld& h : FKeys) r.push_back(h.Key);
  return r;
}

bool THeldKeys::Holds(uint64_t connectionId) const {
  if (!FAnyHeld) return false;
  std::lock_guard<std::mutex> g(FLock);
  for (const auto& k : FKeys)
    for (const auto& h : k.Holders)
      if (h.Connection == connectionId) return true;
  return false;
}

bool THeldKeys::HoldsForDevice(const std::string& deviceId) const {
  if (!FAnyHeld) return false;
  std::string device = AsciiLower(deviceId);
  std::lock_guard<std::mutex> g(FLock);
  for (const auto& k : FKeys)
    for (const auto& h : k.Holders)
      if (h.Device == device) return true;
  return false;
}

}  // namespace vantrel
