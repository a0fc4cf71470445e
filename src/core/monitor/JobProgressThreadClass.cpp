#include "core/monitor/JobProgressThreadClass.h"

namespace vantrel {

void TJobProgressThread::Start(std::shared_ptr<TJobProgressThread> thread, const TCompletionGate& gate,
                               std::function<void(TJobProgressThread&)> onTerminate) {
  TMonitorWorkers::Start(
      gate, [thread] { thread->Execute(); }, [thread, onTerminate = std::move(onTerminate)] { onTerminate(*thread); });
}

}  // namespace vantrel
