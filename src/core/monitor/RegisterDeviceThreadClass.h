#pragma once
// One registration attempt on a thread of its own, with a private connection module.
#include <functional>
#include <memory>

#include "core/monitor/RegisterDeviceAttempt.h"
#include "core/monitor/MonitorWorkers.h"

namespace vantrel {

class TRegisterDeviceThread {
 public:
  TRegisterDeviceThread(TMonitorConnectionFactory factory, std::string deviceID)
      : FFactory(std::move(factory)), FDeviceID(std::move(deviceID)) {}

  static void Start(std::shared_ptr<TRegisterDeviceThread> thread, const TCompletionGate& gate,
                    std::function<void(TRegisterDeviceThread&)> onTerminate);

  void Execute() { FAttempt.Execute(FFactory, FDeviceID); }

  bool Okay() const { return FAttempt.Okay; }
  const std::string& ErrorMsg() const { return FAttempt.ErrorMsg; }
  const std::string& IP() const { return FAttempt.IP; }
  void SetIP(std::string ip) { FAttempt.IP = std::move(ip); }
  int Port() const { return FAttempt.Port; }
  void SetPort(int port) { FAttempt.Port = port; }
  const TRegisterDeviceAttempt& Attempt() const { return FAttempt; }

 private:
  TMonitorConnectionFactory FFactory;
  std::string FDeviceID;
  TRegisterDeviceAttempt FAttempt;
};

}  // namespace vantrel
