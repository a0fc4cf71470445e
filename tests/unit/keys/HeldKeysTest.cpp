// The record of held jog keys on its own: who holds each key, and which release ends which hold.
// Keys are plain numbers here; the record sends nothing itself but what its release function sends.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/keys/HeldKeys.h"

namespace vantrel {
namespace {

using TKeys = std::vector<uint16_t>;
constexpr uint16_t A = 1, B = 2, C = 3, Left = 9;
const std::string Dev = "Device-1", Other = "device-2";

class HeldKeysTest : public ::testing::Test {
 protected:
  // A press that sends nothing, by the connection for the device at nowMs.
  void Press(uint16_t key, uint64_t connection, const std::string& device = Dev, int64_t nowMs = 0) {
    FHeld.Press(key, connection, device, nowMs, [] {});
  }
  // The releases sent since the last call.
  TKeys Sent() { return std::exchange(FSent, {}); }

  TKeys FSent;
  THeldKeys FHeld{[this](uint16_t key) { FSent.push_back(key); }};
};

TEST_F(HeldKeysTest, PressRecordsTheKeyOnceForEachOfItsHoldersInPressOrder) {
  int presses = 0, told = 0;
  FHeld.SetOnPress([&] { ++told; });
  EXPECT_FALSE(FHeld.AnyHeld());
  FHeld.Press(B, 1, Dev, 0, [&] { ++presses; });
  FHeld.Press(A, 2, Other, 0, [&] { ++presses; });
  FHeld.Press(B, 2, Other, 0, [&] { ++presses; });  // a second holder of B
  EXPECT_EQ(presses, 3);                            // the press runs each time; the key may have come up meanwhile
  EXPECT_EQ(told, 3);
  EXPECT_EQ(FHeld.Held(), (TKeys{B, A}));
  EXPECT_TRUE(FHeld.AnyHeld());
  EXPECT_TRUE(FHeld.Holds(2));
  EXPECT_FALSE(FHeld.Holds(3));
  EXPECT_TRUE(FHeld.HoldsForDevice("DEVICE-1"));  // letter case does not matter
  EXPECT_FALSE(FHeld.HoldsForDevice("device-3"));
  EXPECT_EQ(Sent(), TKeys{});
}

TEST_F(HeldKeysTest, APressThatFailsRecordsNothing) {
  EXPECT_THROW(FHeld.Press(A, 1, Dev, 0, [] { throw std::runtime_error("refused"); }), std::runtime_error);
  EXPECT_FALSE(FHeld.AnyHeld());
  EXPECT_EQ(FHeld.Held(), TKeys{});
}

TEST_F(HeldKeysTest, ReleaseAllSendsTheFirstKeyThenEveryHeldKeyOnce) {
  struct TCase {
    const char* Name;
    TKeys Held;
    std::optional<uint16_t> First;
    TKeys Sent;
  };
  const TCase cases[] = {
      {"MouseUp, another key held", {B, C}, Left, {Left, B, C}},
      {"MouseUp, the first key itself held", {B, Left}, Left, {Left, B}},
      {"MouseUp, nothing held", {}, Left, {Left}},
      {"exit", {B, C}, std::nullopt, {B, C}},
      {"exit, nothing held", {}, std::nullopt, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (uint16_t key : c.Held) Press(key, 1);
    FHeld.ReleaseAll(c.First);
    EXPECT_EQ(Sent(), c.Sent);
    EXPECT_FALSE(FHeld.AnyHeld());
    EXPECT_EQ(FHeld.Held(), TKeys{});
  }
}

TEST_F(HeldKeysTest, AnEndedConnectionReleasesTheKeysNobodyElseHolds) {
  Press(A, 1);
  Press(B, 2);
  Press(C, 2);
  Press(A, 2);  // A now also held by connection 2
  EXPECT_EQ(FHeld.ReleaseConnection(1), TKeys{});
  EXPECT_EQ(FHeld.Held(), (TKeys{A, B, C}));  // A is still held by 2
  EXPECT_EQ(FHeld.ReleaseConnection(3), TKeys{});
  EXPECT_EQ(FHeld.ReleaseConnection(2), (TKeys{A, B, C}));
  EXPECT_EQ(Sent(), (TKeys{A, B, C}));
  EXPECT_FALSE(FHeld.AnyHeld());
  EXPECT_FALSE(FHeld.Holds(2));
}

TEST_F(HeldKeysTest, ARevokedDeviceReleasesItsKeysOnEveryConnection) {
  Press(A, 1, Dev);
  Press(B, 2, Dev);
  Press(B, 3, Other);  // B also held for another device
  EXPECT_EQ(FHeld.ReleaseDevice("DEVICE-1"), TKeys{A});
  EXPECT_EQ(Sent(), TKeys{A});
  EXPECT_FALSE(FHeld.HoldsForDevice(Dev));
  EXPECT_TRUE(FHeld.Holds(3));
  EXPECT_EQ(FHeld.ReleaseDevice(Other), TKeys{B});
  EXPECT_FALSE(FHeld.AnyHeld());
}

// A hold is renewed by a call from its connection, or from its device on any connection; a key goes
// when every one of its holders has been quiet for the whole limit.
TEST_F(HeldKeysTest, IdleKeysAreReleasedWhenAllTheirHoldersWentQuiet) {
  constexpr int64_t Limit = 5000;
  struct TCase {
    const char* Name;
    std::function<void()> Call;  // at 3000 ms
    TKeys ReleasedAt5000, ReleasedAt8000;
  };
  const TCase cases[] = {
      {"no call", [] {}, {A}, {}},
      {"the holder's connection", [&] { FHeld.NoteCall(1, "", 3000); }, {}, {A}},
      {"its device on another connection", [&] { FHeld.NoteCall(7, "DEVICE-1", 3000); }, {}, {A}},
      {"another device on another connection", [&] { FHeld.NoteCall(7, Other, 3000); }, {A}, {}},
      {"a second holder", [&] { Press(A, 2, Other, 3000); }, {}, {A}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Press(A, 1, Dev, 0);
    EXPECT_EQ(FHeld.ReleaseIdle(4999, Limit), TKeys{});
    c.Call();
    EXPECT_EQ(FHeld.ReleaseIdle(5000, Limit), c.ReleasedAt5000);
    EXPECT_EQ(FHeld.ReleaseIdle(8000, Limit), c.ReleasedAt8000);
    EXPECT_EQ(Sent(), TKeys{A});
    EXPECT_FALSE(FHeld.AnyHeld());
  }
}

}  // namespace
}  // namespace vantrel
