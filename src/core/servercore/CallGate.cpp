#include "core/servercore/CallGate.h"

#include <chrono>

namespace vantrel {

void TCallGate::Enter() {
  std::lock_guard<std::mutex> g(FLock);
  ++FActive;
}

void TCallGate::Leave() {
  std::lock_guard<std::mutex> g(FLock);
  if (--FActive == 0) FIdle.notify_all();
}

int TCallGate::Active() const {
  std::lock_guard<std::mutex> g(FLock);
  return FActive;
}

bool TCallGate::WaitIdle(int64_t boundMs, const std::function<void()>& pump) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(boundMs);
  std::unique_lock<std::mutex> g(FLock);
  while (FActive != 0) {
    const auto now = steady_clock::now();
    if (now >= deadline) return false;
    // Short slices only when something must be pumped meanwhile; otherwise one wait to the bound.
    const auto slice = pump ? std::min<steady_clock::duration>(milliseconds(20), deadline - now) : deadline - now;
    FIdle.wait_for(g, slice, [&] { return FActive == 0; });
    if (FActive != 0 && pump) {
      g.unlock();
      pump();
      g.lock();
    }
  }
  return true;
}

std::shared_ptr<void> TCallGate::Token() {
  Enter();
  return std::shared_ptr<void>(nullptr, [self = shared_from_this()](void*) { self->Leave(); });
}

}  // namespace vantrel
