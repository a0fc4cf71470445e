#include "core/monitor/RegisterDeviceThreadClass.h"

namespace vantrel {

void TRegisterDeviceThread::Start(std::shared_ptr<TRegisterDeviceThread> thread, const TCompletionGate& gate,
                                  std::function<void(TRegisterDeviceThread&)> onTerminate) {
  TMonitorWorkers::Start(
      gate, [thread] { thread->Execute(); }, [thread, onTerminate = std::move(onTerminate)] { onTerminate(*thread); });
}

}  // namespace vantrel
