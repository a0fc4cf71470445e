#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "core/shell/CloseConnections.h"
#include "sim/SimClock.h"

using namespace vantrel;

namespace {

// Peers by group; "stuck" peers refuse to go away, "broken" positions have no profile.
class TFakeTethering : public ITetheringManager {
 public:
  struct TPeer {
    std::string Group;
    bool Stuck = false;
    bool NoProfile = false;
  };
  std::vector<TPeer> Peers;
  int UnPairCalls = 0;

  int PairedManagerCount() override { return int(Peers.size()); }
  std::string PeerProfileGroup(int p) override {
    if (Peers.at(size_t(p)).NoProfile) throw std::out_of_range("no profile");
    return Peers[size_t(p)].Group;
  }
  void UnPair(int p) override {
    ++UnPairCalls;
    if (Peers.at(size_t(p)).Stuck) throw std::runtime_error("refused");
    Peers.erase(Peers.begin() + p);
  }
};

struct TRun {
  std::vector<std::string> Log;
  bool Forced = false;
  bool Normal = false;
  int Processed = 0;
  std::vector<int64_t> Sleeps;
};

TRun RunClose(TFakeTethering& t, bool stopFails = false) {
  TVirtualClock clock;
  TRun r;
  TCloseConnectionsSteps steps;
  steps.ProcessMessages = [&] { ++r.Processed; };
  steps.LogTether = [&](const std::string& s) { r.Log.push_back(s); };
  steps.StopServer = [&] {
    if (stopFails) throw std::runtime_error("port busy");
  };
  steps.ForceExit = [&] { r.Forced = true; };
  r.Normal = CloseConnections(t, "CNC-PC-VTQX-3551", clock, steps);
  r.Sleeps = clock.Sleeps();
  return r;
}

}  // namespace

TEST(CloseConnections, NoPeersStopsTheServerAndClosesNormally) {
  TFakeTethering t;
  TRun r = RunClose(t);
  EXPECT_EQ(r.Log, (std::vector<std::string>{"Stopping DS Server"}));
  EXPECT_TRUE(r.Normal);
  EXPECT_FALSE(r.Forced);
  EXPECT_TRUE(r.Sleeps.empty());
}

TEST(CloseConnections, OwnGroupPeersAreUnpairedInOnePass) {
  TFakeTethering t;
  t.Peers = {{"CNC-PC-VTQX-3551"}, {"CNC-PC-VTQX-3551"}, {"CNC-PC-VTQX-3551"}};
  TRun r = RunClose(t);
  EXPECT_EQ(r.Log, (std::vector<std::string>{"Closing tether connections", "Stopping DS Server"}));
  EXPECT_TRUE(t.Peers.empty());
  EXPECT_TRUE(r.Normal);
  EXPECT_TRUE(r.Sleeps.empty());
  EXPECT_EQ(r.Processed, 3 + 1);  // before every un-pair attempt and before stopping
}

TEST(CloseConnections, OnlyOtherGroupsLeftEndsAfterOnePassAndForcesClose) {
  TFakeTethering t;
  t.Peers = {{"OTHER-VTQX-3551"}, {"CNC-PC-VTQX-3551"}, {"PHONE"}};
  TRun r = RunClose(t);
  EXPECT_EQ(t.Peers.size(), 2u);
  EXPECT_EQ(t.UnPairCalls, 1);
  EXPECT_TRUE(r.Sleeps.empty());
  EXPECT_EQ(r.Log, (std::vector<std::string>{"Closing tether connections", "Stopping DS Server", "Forcing close..."}));
  EXPECT_TRUE(r.Forced);
  EXPECT_FALSE(r.Normal);
}

TEST(CloseConnections, StuckPeersOfThisGroupGetFivePassesHundredMsApart) {
  TFakeTethering t;
  t.Peers = {{"CNC-PC-VTQX-3551", true}, {"x", false, true}};
  TRun r = RunClose(t);
  EXPECT_EQ(t.UnPairCalls, 5);
  EXPECT_EQ(r.Sleeps, (std::vector<int64_t>{100, 100, 100, 100}));
  EXPECT_TRUE(r.Forced);
  EXPECT_EQ(r.Log.back(), "Forcing close...");
}

TEST(CloseConnections, FailedStopIsLoggedAndForcesClose) {
  TFakeTethering t;
  TRun r = RunClose(t, true);
  EXPECT_EQ(r.Log, (std::vector<std::string>{"Stopping DS Server", "Error stopping DS Server: port busy",
                                             "Forcing close..."}));
  EXPECT_TRUE(r.Forced);
}
