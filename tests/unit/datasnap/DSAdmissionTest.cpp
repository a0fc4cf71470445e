// Who makes room in a full table of connections, without sockets: the longest idle connection that
// is not in a call, idle long enough, of the newcomer's address when its share is full, and not pinned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/datasnap/DSAdmission.h"

namespace vantrel {
namespace {

TEST(DSAdmissionTest, RoomNeeded) {
  TDSLimits limits;
  limits.MaxConnections = 4;
  limits.MaxConnectionsPerAddress = 2;
  EXPECT_EQ(DSRoomNeeded(limits, 0, 0), TDSRoomNeeded::None);
  EXPECT_EQ(DSRoomNeeded(limits, 3, 1), TDSRoomNeeded::None);
  EXPECT_EQ(DSRoomNeeded(limits, 3, 2), TDSRoomNeeded::OfAddress);
  EXPECT_EQ(DSRoomNeeded(limits, 4, 1), TDSRoomNeeded::OfEveryone);
  EXPECT_EQ(DSRoomNeeded(limits, 4, 2), TDSRoomNeeded::OfAddress);

  TDSAddressCounts counts;
  counts.Add("a");
  counts.Add("a");
  counts.Remove("a");
  counts.Remove("b");  // never added: nothing happens
  EXPECT_EQ(counts.Of("a"), 1u);
  EXPECT_EQ(counts.Of("b"), 0u);
}

TEST(DSAdmissionTest, ChoosesTheLongestIdleConnectionThatMayGo) {
  const std::string a = "10.0.0.1", b = "10.0.0.2";
  struct TCase {
    const char* Name;
    std::vector<TDSRoomCandidate> Table;
    std::vector<bool> Pinned;
    const std::string* Host;
    size_t Expected;
  };
  const int64_t before = 1000;  // idle since at most this time
  const std::vector<TCase> cases = {
      {"longest idle", {{900, false, &a}, {500, false, &a}, {700, false, &b}}, {false, false, false}, nullptr, 1},
      {"equal times: the first", {{500, false, &a}, {500, false, &b}}, {false, false}, nullptr, 0},
      {"in a call never", {{100, true, &a}, {800, false, &a}}, {false, false}, nullptr, 1},
      {"idle too short never", {{1001, false, &a}, {2000, false, &b}}, {false, false}, nullptr, kDSNoRoomMaker},
      {"pinned never", {{100, false, &a}, {800, false, &b}}, {true, false}, nullptr, 1},
      {"all pinned", {{100, false, &a}}, {true}, nullptr, kDSNoRoomMaker},
      {"own address only", {{100, false, &b}, {800, false, &a}}, {false, false}, &a, 1},
      {"own address busy", {{100, false, &b}, {800, true, &a}}, {false, false}, &a, kDSNoRoomMaker},
      {"empty table", {}, {}, nullptr, kDSNoRoomMaker},
  };
  for (const TCase& c : cases) {
    std::vector<size_t> asked;
    size_t got = DSChooseRoomMaker(c.Table, c.Host, before, [&](size_t i) {
      asked.push_back(i);
      return bool(c.Pinned[i]);
    });
    EXPECT_EQ(got, c.Expected) << c.Name;
    for (size_t i : asked) EXPECT_FALSE(c.Table[i].InCall) << c.Name << ": pinned asked of a connection in a call";
  }
}

}  // namespace
}  // namespace vantrel
