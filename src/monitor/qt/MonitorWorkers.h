#pragma once
// Background workers of the monitor. Each runs its body on a thread of its own and hands its
// completion to the main thread through a TCompletionGate. A gate belongs to a window: once the
// window (and with it the gate) is released, completions are no longer delivered, also those
// already on their way. The worker's own data is released after its completion has run or been
// dropped.
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>

namespace vantrel {

class TCompletionGate {
 public:
  explicit TCompletionGate(QObject* receiver);
  ~TCompletionGate();
  TCompletionGate(const TCompletionGate&) = delete;
  TCompletionGate& operator=(const TCompletionGate&) = delete;

  struct TLink {
    std::mutex Lock;
    QObject* Receiver = nullptr;
  };
  std::shared_ptr<TLink> Link() const { return FLink; }
  // Stops delivery now (the window is being released).
  void Close();

 private:
  std::shared_ptr<TLink> FLink;
};

class TMonitorWorkers {
 public:
  // body runs on a new thread; then completion runs on the gate's thread (unless the gate is gone).
  static void Start(const TCompletionGate& gate, std::function<void()> body, std::function<void()> completion);
  // Workers whose body is still running.
  static int Running();
  // Waits until no worker body runs, at most timeoutMs; true when none runs.
  static bool WaitAll(int timeoutMs);
};

}  // namespace vantrel
