#pragma once
// The seam of the remote-method hosting module: created at start-up (and again on a port change),
// given its TCP port, started and stopped. Start and Stop may throw.
#include <functional>
#include <memory>

namespace vantrel {

class IRemoteHosting {
 public:
  virtual ~IRemoteHosting() = default;
  virtual void SetPort(int port) = 0;
  virtual int Port() const = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsStarted() const = 0;
};

using TRemoteHostingFactory = std::function<std::unique_ptr<IRemoteHosting>()>;

// Placeholder module that hosts nothing: start and stop always succeed.
class TNullRemoteHosting : public IRemoteHosting {
 public:
  void SetPort(int port) override { FPort = port; }
  int Port() const override { return FPort; }
  void Start() override { FStarted = true; }
  void Stop() override { FStarted = false; }
  bool IsStarted() const override { return FStarted; }

 private:
  int FPort = 9120;
  bool FStarted = false;
};

}  // namespace vantrel
