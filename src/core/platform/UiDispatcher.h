#pragma once
// UI-thread dispatcher role: hands work to the user-interface thread. Post queues it and returns;
// Send runs it there and waits (an exception thrown by the work is rethrown to the sender).
#include <functional>

namespace vantrel {

class IUiDispatcher {
 public:
  virtual ~IUiDispatcher() = default;
  virtual void Post(std::function<void()> work) = 0;
  virtual void Send(std::function<void()> work) = 0;
};

}  // namespace vantrel
