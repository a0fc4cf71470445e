// The key guard's record and releases: what the guard process sends once the server has ended.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/keys/KeyCommands.h"
#include "core/keys/KeyGuard.h"
#include "core/keys/VirtualKeys.h"
#include "sim/SimClock.h"
#include "sim/SimKeyboard.h"

namespace vantrel {
namespace {

constexpr uint32_t Up = KEYEVENTF_KEYUP_FLAG, Ext = KEYEVENTF_EXTENDEDKEY_FLAG;

struct TEvent {
  uint8_t Key;
  uint32_t Flags;
  bool operator==(const TEvent&) const = default;
};

struct TCase {
  const char* Name;
  std::vector<TEvent> ServerSent;  // through the guarded injector before the server ended
  bool Orderly;
  std::vector<TEvent> GuardSends;
};

std::vector<TEvent> AllJogKeysUpExcept(std::vector<TEvent> first, std::vector<uint8_t> skip = {}) {
  for (uint16_t k : JogKeys())
    if (std::find(skip.begin(), skip.end(), k) == skip.end()) first.push_back({uint8_t(k), Up});
  return first;
}

}  // namespace

TEST(KeyGuard, JogKeysAreEveryKeyOfTheJogKeyListOnce) {
  std::vector<uint16_t> keys = JogKeys(), listed;
  for (const TJogKeyInfo& k : JogKeyList) listed.push_back(k.Key);
  std::sort(keys.begin(), keys.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(keys, listed);
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
  // The arrows and Page Up / Page Down are among them: the keys the control software jogs with.
  for (uint16_t k : {vk::Prior, vk::Next, vk::Left, vk::Up, vk::Right, vk::Down})
    EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
}

TEST(KeyGuard, ReleasesWhatTheServerLeftDownAndEveryJogKeyUnlessTheExitWasOrderly) {
  const TCase cases[] = {
      {"jog key held when killed", {{vk::Right, 0}}, false, AllJogKeysUpExcept({{vk::Right, Up}}, {vk::Right})},
      {"nothing held when killed", {{vk::Right, 0}, {vk::Right, Up}}, false, AllJogKeysUpExcept({})},
      {"died between a letter's press and release",
       {{'Z', 0}, {'Z', Up}, {'2', 0}},
       false,
       AllJogKeysUpExcept({{'2', Up}})},
      {"extended press released extended", {{vk::Up, Ext}}, false, AllJogKeysUpExcept({{vk::Up, Ext | Up}}, {vk::Up})},
      {"modifier and key down", {{vk::Shift, 0}, {'A', 0}}, false, AllJogKeysUpExcept({{vk::Shift, Up}, {'A', Up}})},
      {"orderly exit, everything released", {{vk::Left, 0}, {vk::Left, Up}}, true, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVirtualClock clock;
    TSimKeyboard system(clock), guard(clock);
    auto block = std::make_unique<TKeyGuardBlock>();
    TKeyGuardInjector server(system, *block);
    for (const TEvent& e : c.ServerSent) server.KeyEvent(e.Key, server.MapVirtualKey(e.Key), e.Flags);
    ReleaseGuardedKeys(*block, c.Orderly, guard);
    std::vector<TEvent> sent;
    for (const TKeyEventRecord& e : guard.Events()) {
      sent.push_back({e.VirtualKey, e.Flags});
      EXPECT_EQ(e.ScanCode, guard.MapVirtualKey(e.VirtualKey));
    }
    EXPECT_EQ(sent, c.GuardSends);
  }
}

}  // namespace vantrel
