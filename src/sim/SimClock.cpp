#include "sim/SimClock.h"

namespace vantrel {

void TVirtualClock::Sleep(int64_t ms) {
  {
    std::lock_guard<std::mutex> g(FLock);
    FSleeps.push_back(ms);
  }
  if (ms > 0) FNow += ms;
}

TLocalTime TVirtualClock::LocalTime() {
  // The base time plus the virtual milliseconds elapsed, within one day (enough for tests).
  int64_t total = ((FBase.Hour * 60 + FBase.Minute) * 60 + FBase.Second) * 1000LL + FBase.Millisecond + FNow.load();
  total %= 24LL * 3600 * 1000;
  TLocalTime t = FBase;
  t.Millisecond = int(total % 1000);
  t.Second = int(total / 1000 % 60);
  t.Minute = int(total / 60000 % 60);
  t.Hour = int(total / 3600000);
  return t;
}

std::vector<int64_t> TVirtualClock::Sleeps() const {
  std::lock_guard<std::mutex> g(FLock);
  return FSleeps;
}

}  // namespace vantrel
