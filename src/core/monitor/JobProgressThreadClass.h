#pragma once
// One job progress fetch on a thread of its own, with a private connection module. MS holds a copy
// of the fetched picture's bytes (empty unless a non-empty picture arrived).
#include <functional>
#include <memory>

#include "core/monitor/JobProgressPoll.h"
#include "core/monitor/MonitorWorkers.h"

namespace vantrel {

class TJobProgressThread {
 public:
  TJobProgressThread(TMonitorConnectionFactory factory, TJobProgressRequest request)
      : FFactory(std::move(factory)), FRequest(std::move(request)) {}

  // Starts the fetch; onTerminate runs on the gate's thread with this worker, which is released
  // after it returns.
  static void Start(std::shared_ptr<TJobProgressThread> thread, const TCompletionGate& gate,
                    std::function<void(TJobProgressThread&)> onTerminate);

  void Execute() { FResult = FetchJobProgress(FFactory, FRequest); }
  const TJobProgressRequest& Request() const { return FRequest; }
  const TJobProgressResult& Result() const { return FResult; }
  const std::vector<uint8_t>& MS() const { return FResult.MS; }

 private:
  TMonitorConnectionFactory FFactory;
  TJobProgressRequest FRequest;
  TJobProgressResult FResult;
};

}  // namespace vantrel
