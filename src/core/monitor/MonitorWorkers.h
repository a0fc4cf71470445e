#pragma once
// Background workers of the monitor. Each runs its body on a thread of its own and hands its
// completion to the main thread through a TCompletionGate. A gate belongs to a window: the worker
// queues its completion in the gate and wakes the window, which runs the queued completions on its
// own thread (RunPending). Once the window closes its gate (when it is released), completions are no
// longer delivered, also those already queued. The worker's own data is released after its
// completion has run or been dropped.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vantrel {

class TCompletionGate {
 public:
  // Asks the owner's thread to call RunPending soon (posts a message or an event). Called on a
  // worker thread under the gate's lock: it must not block and must not call back into the gate.
  using TWake = std::function<void()>;

  explicit TCompletionGate(TWake wake);
  ~TCompletionGate();
  TCompletionGate(const TCompletionGate&) = delete;
  TCompletionGate& operator=(const TCompletionGate&) = delete;

  struct TLink {
    std::mutex Lock;
    bool Open = true;
    TWake Wake;
    std::deque<std::function<void()>> Pending;
  };
  std::shared_ptr<TLink> Link() const { return FLink; }

  // On the owner's thread: runs the completions that have arrived, oldest first.
  void RunPending();
  // Stops delivery now (the window is being released); completions still queued are dropped.
  void Close();

 private:
  std::shared_ptr<TLink> FLink;
};

class TMonitorWorkers {
 public:
  // body runs on a new thread; then completion runs on the gate's thread (unless the gate is closed).
  static void Start(const TCompletionGate& gate, std::function<void()> body, std::function<void()> completion);
  // Workers whose body is still running.
  static int Running();
  // Waits until no worker body runs, at most timeoutMs; true when none runs.
  static bool WaitAll(int timeoutMs);
};

}  // namespace vantrel
