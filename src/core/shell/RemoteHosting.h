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

}  // namespace vantrel
