#pragma once
// The lease of a held jog button. The page sends the jog every 100 ms while the button is down;
// the first message presses the key, each further one renews the lease, and the key is released
// when the button is let go (Stop), when no message has come for LeaseMs (Tick), or when the
// connection ends (Stop as well). A refused press is not retried until the button is let go, so a
// device that may not jog gets one answer per press, not ten a second.
//
// Not thread-safe: one connection's messages and ticks come from one strand. Time comes from the
// clock role, so the lease is tested on the virtual clock.
#include <cstdint>
#include <optional>
#include <string>

#include "core/keys/JogAxes.h"
#include "core/platform/Clock.h"

namespace vantrel {

// What the lease drives: a press that may be refused later (the result comes back through
// TJogLease::Refused with the hold's number), and a release that never waits.
class IJogKeys {
 public:
  virtual ~IJogKeys() = default;
  virtual void Press(TJogAxis axis, const std::string& deviceId, uint64_t hold) = 0;
  virtual void Release() = 0;
};

class TJogLease {
 public:
  static constexpr int64_t LeaseMs = 500;

  TJogLease(IClock& clock, IJogKeys& keys) : FClock(clock), FKeys(keys) {}

  // A jog message. Returns true when it pressed a key (first message of a hold, or another axis or
  // device, which releases the previous key first).
  bool Jog(TJogAxis axis, const std::string& deviceId);
  // Button up, page hidden, connection closed. Returns true when a key was released.
  bool Stop();
  // Releases when the lease has run out. Returns true when it released.
  bool Tick();
  // The press of hold number `hold` was refused (device not authorised): nothing is held, and the
  // hold's further messages are ignored until Stop or until they stop coming. A stale number
  // (the button was let go meanwhile) changes nothing.
  void Refused(uint64_t hold);

  bool Holding() const { return FState == TState::Held; }
  bool Idle() const { return FState == TState::Idle; }
  // When the lease runs out (valid while holding).
  int64_t Deadline() const { return FLastMs + LeaseMs; }

 private:
  enum class TState { Idle, Held, Refused };
  IClock& FClock;
  IJogKeys& FKeys;
  TState FState = TState::Idle;
  TJogAxis FAxis{};
  std::string FDevice;
  int64_t FLastMs = 0;
  uint64_t FHold = 0;
};

}  // namespace vantrel
