#include "core/servercore/ActivityThrottle.h"

#include <algorithm>

namespace vantrel {

void TActivityThrottle::TBudget::Refill(int burst, int64_t nowMs) {
  if (Lines >= burst) {
    RefilledMs = nowMs;
    return;
  }
  const int64_t periods = (nowMs - RefilledMs) / kRefillMs;
  if (periods <= 0) return;
  Lines = int(std::min<int64_t>(burst, Lines + periods));
  RefilledMs += periods * kRefillMs;
}

TActivityThrottle::TAddress* TActivityThrottle::Find(const std::string& address, int64_t nowMs) {
  auto it = FAddresses.find(address);
  if (it != FAddresses.end()) return &it->second;
  if (FAddresses.size() >= kMaxAddresses) {
    // Room from an address that is back to its full budget with nothing pending: as good as new.
    for (auto i = FAddresses.begin(); i != FAddresses.end();) {
      i->second.Budget.Refill(kBurstLines, nowMs);
      if (i->second.Budget.Lines >= kBurstLines && i->second.Pending.Counts.empty()) i = FAddresses.erase(i);
      else ++i;
    }
    if (FAddresses.size() >= kMaxAddresses) return nullptr;
  }
  TAddress& a = FAddresses[address];
  a.Budget = {kBurstLines, nowMs};
  return &a;
}

void TActivityThrottle::Count(TAddress& a, const std::string& address, const char* event, int64_t nowMs) {
  TSummary& s = a.Pending;
  if (s.Counts.empty()) {
    s.Address = address;
    s.SinceMs = nowMs;
  }
  auto it = std::find_if(s.Counts.begin(), s.Counts.end(), [&](const auto& c) { return c.first == event; });
  if (it == s.Counts.end()) s.Counts.emplace_back(event, 1);
  else ++it->second;
}

bool TActivityThrottle::Admit(const std::string& address, const char* event, int64_t nowMs) {
  if (!FStarted) {
    FStarted = true;
    FAll = {kBurstLinesInAll, nowMs};
  }
  TAddress* a = Find(address, nowMs);
  if (!a) {
    Count(FOther, OtherAddress, event, nowMs);
  } else {
    a->Budget.Refill(kBurstLines, nowMs);
    FAll.Refill(kBurstLinesInAll, nowMs);
    if (a->Budget.Lines > 0 && FAll.Lines > 0) {
      --a->Budget.Lines;
      --FAll.Lines;
      return true;
    }
    Count(*a, address, event, nowMs);
  }
  FNextDueMs = std::min(FNextDueMs, (a ? a->Pending : FOther.Pending).SinceMs + kRefillMs);
  return false;
}

std::vector<TActivityThrottle::TSummary> TActivityThrottle::TakeDue(int64_t nowMs, bool all) {
  std::vector<TSummary> out;
  if (!all && nowMs < FNextDueMs) return out;
  FNextDueMs = INT64_MAX;
  auto take = [&](TSummary& s) {
    if (s.Counts.empty()) return;
    if (all || nowMs >= s.SinceMs + kRefillMs) out.push_back(std::exchange(s, {}));
    else FNextDueMs = std::min(FNextDueMs, s.SinceMs + kRefillMs);
  };
  for (auto& [address, a] : FAddresses) take(a.Pending);
  take(FOther.Pending);
  return out;
}

}  // namespace vantrel
