#pragma once
// The monitor's notification-area balloon for the job's alerts. The icon is added when the first
// balloon is wanted and stays while the monitor runs; it is removed when the object goes (at exit).
#include <windows.h>

#include <string>

namespace vantrel {

class TJobBalloon {
 public:
  explicit TJobBalloon(HWND owner) : FOwner(owner) {}
  ~TJobBalloon() { Remove(); }
  TJobBalloon(const TJobBalloon&) = delete;
  TJobBalloon& operator=(const TJobBalloon&) = delete;

  // Whether the system took the balloon.
  bool Show(const std::string& title, const std::string& text);
  void Remove();

 private:
  HWND FOwner;
  bool FAdded = false;
};

}  // namespace vantrel
