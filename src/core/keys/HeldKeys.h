#pragma once
// Process-wide record of the jog keys that the server has pressed and not yet released, with the
// connections that pressed them. A jog key stays down in the system until something sends its
// release; this record lets the server release it when the client lifts its finger (MouseUp), when
// the client's connection ends, or when the server exits, so a lost connection never leaves a
// machine axis jogging.
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace vantrel {

class THeldKeys {
 public:
  // Sends the release of one key (the keystroke operations' SendKeyStroke with release only).
  using TReleaseKey = std::function<void(uint16_t vk)>;
  explicit THeldKeys(TReleaseKey release) : FRelease(std::move(release)) {}

  // Runs press() (which sends the key's press) and records the key as held by the connection, as one
  // step with respect to the releases below.
  void Press(uint16_t vk, uint64_t connectionId, const std::function<void()>& press);
  // Forgets a key that the caller has just released itself (MouseUp's own Left-arrow release).
  void Forget(uint16_t vk);
  // Releases every held key, in press order, and empties the record.
  void ReleaseAll();
  // Drops the connection from every key it holds; a key that nobody holds any more is released.
  void ReleaseConnection(uint64_t connectionId);

  std::vector<uint16_t> Held() const;  // in press order

 private:
  struct THeld {
    uint16_t Key;
    std::set<uint64_t> Holders;
  };
  TReleaseKey FRelease;
  mutable std::mutex FLock;
  std::vector<THeld> FKeys;
};

}  // namespace vantrel
