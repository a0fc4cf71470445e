// The pendant site's job pushes on the virtual clock: an event goes out at once, the elapsed time
// between events at most every JobPushMs (the capture looks about once a second while a job runs,
// so each look's push goes out even when a look comes a little early), and nothing is made while
// no page watches.
#include <gtest/gtest.h>

#include <string>

#include "core/pendant/PendantSite.h"
#include "sim/SimClock.h"

namespace vantrel {
namespace {

TEST(PendantSite, JobPushesArePacedBetweenEventsAndOnlyMadeForWatchers) {
  TVirtualClock clock(50'000);
  int made = 0;
  TPendantServices services;
  services.Clock = &clock;
  services.JobMessage = [&] {
    ++made;
    return std::string(R"({"job":{"state":"running"}})");
  };
  auto site = std::make_shared<TPendantSite>(services);

  const struct {
    const char* step;
    int64_t atMs;  // since the start
    int watchersDelta;
    bool changed;  // an event
    bool pushed;
  } steps[] = {
      {"an event while no page watches makes nothing", 0, 0, true, false},
      {"a look while no page watches makes nothing", 100, 0, false, false},
      {"the first look once a page watches", 200, +1, false, true},
      {"a look soon after waits", 700, 0, false, false},
      {"a look just short of the pace waits", 200 + TPendantSite::JobPushMs - 1, 0, false, false},
      {"a look at the pace goes out", 200 + TPendantSite::JobPushMs, 0, false, true},
      {"an event goes out at once", 1200, 0, true, true},
      {"another event right after goes out too", 1210, 0, true, true},
      {"a look is paced from the last event", 1210 + TPendantSite::JobPushMs - 1, 0, false, false},
      {"looks a second apart, one a little early", 2150, 0, false, true},
      {"", 3090, 0, false, true},
      {"", 4090, 0, false, true},
      {"the last page stops watching: nothing more is made", 6000, -1, true, false},
      {"", 8000, 0, false, false},
  };
  int64_t now = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.step) + " (" + std::to_string(s.atMs) + " ms)");
    clock.Advance(s.atMs - now);
    now = s.atMs;
    if (s.watchersDelta) site->CountWatcher(s.watchersDelta);
    const int before = made;
    site->PushJob(s.changed);
    EXPECT_EQ(made - before, s.pushed ? 1 : 0);
  }
}

}  // namespace
}  // namespace vantrel
