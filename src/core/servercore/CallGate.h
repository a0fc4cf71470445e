#pragma once
// Counts what runs on the remote-method workers and uses the server core: calls in progress and the
// per-connection instances of the served class (their end releases the connection's jog keys). The
// exit waits until none is left before the core is destroyed.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vantrel {

class TCallGate : public std::enable_shared_from_this<TCallGate> {
 public:
  void Enter();
  void Leave();
  int Active() const;

  // Waits until nothing is active or boundMs of real time have passed; pump (may be empty) runs
  // between short waits on the waiting thread (the Windows program lets sent window messages
  // through, so a worker waiting on the user-interface thread can finish). True when idle.
  bool WaitIdle(int64_t boundMs, const std::function<void()>& pump);

  // Enter now, Leave when the token goes; the token keeps the gate alive (an instance may outlive
  // the core). The gate must be owned by a shared_ptr.
  std::shared_ptr<void> Token();

 private:
  mutable std::mutex FLock;
  std::condition_variable FIdle;
  int FActive = 0;
};

}  // namespace vantrel
