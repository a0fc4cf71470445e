#include "core/keys/HeldKeys.h"

#include <algorithm>

namespace vantrel {

void THeldKeys::Press(uint16_t vk, uint64_t connectionId, const std::function<void()>& press) {
  std::lock_guard<std::mutex> g(FLock);
  press();
  auto it = std::find_if(FKeys.begin(), FKeys.end(), [&](const THeld& h) { return h.Key == vk; });
  if (it == FKeys.end()) it = FKeys.insert(FKeys.end(), THeld{vk, {}});
  it->Holders.insert(connectionId);
}

void THeldKeys::Forget(uint16_t vk) {
  std::lock_guard<std::mutex> g(FLock);
  FKeys.erase(std::remove_if(FKeys.begin(), FKeys.end(), [&](const THeld& h) { return h.Key == vk; }), FKeys.end());
}

void THeldKeys::ReleaseAll() {
  std::lock_guard<std::mutex> g(FLock);
  for (const THeld& h : FKeys) FRelease(h.Key);
  FKeys.clear();
}

void THeldKeys::ReleaseConnection(uint64_t connectionId) {
  std::lock_guard<std::mutex> g(FLock);
  for (auto it = FKeys.begin(); it != FKeys.end();) {
    it->Holders.erase(connectionId);
    if (it->Holders.empty()) {
      FRelease(it->Key);
      it = FKeys.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<uint16_t> THeldKeys::Held() const {
  std::lock_guard<std::mutex> g(FLock);
  std::vector<uint16_t> r;
  for (const THeld& h : FKeys) r.push_back(h.Key);
  return r;
}

}  // namespace vantrel
