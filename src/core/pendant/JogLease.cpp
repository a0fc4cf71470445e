#include "core/pendant/JogLease.h"

namespace vantrel {

bool TJogLease::Jog(TJogAxis axis, const std::string& deviceId) {
  bool same = FAxis == axis && FDevice == deviceId;
  if (FState != TState::Idle && same) {
    FLastMs = FClock.NowMs();  // a refused hold stays refused; a held one is renewed
    return false;
  }
  if (FState == TState::Held) FKeys.Release();
  FState = TState::Held;
  FAxis = axis;
  FDevice = deviceId;
  FLastMs = FClock.NowMs();
  FKeys.Press(axis, deviceId, ++FHold);
  return true;
}

bool TJogLease::Stop() {
  bool held = FState == TState::Held;
  FState = TState::Idle;
  if (held) FKeys.Release();
  return held;
}

bool TJogLease::Tick() {
  if (FState == TState::Refused && FClock.NowMs() >= Deadline()) FState = TState::Idle;
  if (FState != TState::Held || FClock.NowMs() < Deadline()) return false;
  return Stop();
}

void TJogLease::Refused(uint64_t hold) {
  if (FState == TState::Held && hold == FHold) FState = TState::Refused;
}

}  // namespace vantrel
