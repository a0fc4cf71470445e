#pragma once
// Clock role: monotonic milliseconds, blocking waits and the local wall time. Tests use a virtual
// clock (src/sim) so that nothing really sleeps.
#include <cstdint>

namespace vantrel {

struct TLocalTime {
  int Year = 2000, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

class IClock {
 public:
  virtual ~IClock() = default;
  virtual int64_t NowMs() = 0;         // monotonic, for waits and measurements
  virtual void Sleep(int64_t ms) = 0;  // blocks the calling thread
  virtual TLocalTime LocalTime() = 0;  // for time stamps
};

// The real clock (std::chrono and the C library's local time); usable on every platform.
class TSystemClock : public IClock {
 public:
  int64_t NowMs() override;
  void Sleep(int64_t ms) override;
  TLocalTime LocalTime() override;
};

}  // namespace vantrel
