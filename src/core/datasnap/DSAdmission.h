#pragma once
// Who gets a place in the engine's table of connections, as rules over plain values (no socket):
// when the table or a client address's share is full, the connection idle longest (at least
// TDSLimits::MinIdleToMakeRoomMs), not in a call and not pinned makes room for the newcomer; when
// there is none, the newcomer is refused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/datasnap/DSEngine.h"

namespace vantrel {

// Connections per client address (the address without the port).
class TDSAddressCounts {
 public:
  size_t Of(const std::string& host) const;
  void Add(const std::string& host) { ++FCounts[host]; }
  void Remove(const std::string& host);

 private:
  std::unordered_map<std::string, size_t> FCounts;
};

enum class TDSRoomNeeded {
  None,        // admit
  OfAddress,   // its address has its share: one of that address's connections must make room
  OfEveryone,  // the table is full: any connection may make room
};
TDSRoomNeeded DSRoomNeeded(const TDSLimits& limits, size_t tableSize, size_t ofAddress);

// A connection as the choice of who makes room sees it.
struct TDSRoomCandidate {
  int64_t LastActive = 0;  // steady ms
  bool InCall = false;
  const std::string* Host = nullptr;
};
constexpr size_t kDSNoRoomMaker = size_t(-1);

// The candidate that makes room: idle since at most `before` (steady ms), not in a call, of host when
// host is given, and not pinned (pinned(i), asked only of such candidates, longest idle first); of
// equal idle times the first in candidates. kDSNoRoomMaker when there is none.
template <class TPinned>
size_t DSChooseRoomMaker(const std::vector<TDSRoomCandidate>& candidates, const std::string* host, int64_t before,
                         TPinned pinned) {
  std::vector<size_t> idle;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const TDSRoomCandidate& c = candidates[i];
    if (!c.InCall && c.LastActive <= before && (!host || *c.Host == *host)) idle.push_back(i);
  }
  std::stable_sort(idle.begin(), idle.end(),
                   [&](size_t a, size_t b) { return candidates[a].LastActive < candidates[b].LastActive; });
  for (size_t i : idle)
    if (!pinned(i)) return i;
  return kDSNoRoomMaker;
}

}  // namespace vantrel
