#pragma once
// The activity log's budget for lines about callers that are not approved, so that no flood of them
// can rotate the log's history (start and exit, approvals, revocations, commands of approved
// devices) out of its files. Each address may write kBurstLines such lines in full and one more for
// every kRefillMs after that; beyond its budget a line is only counted, and the counts of an address
// become one summary line once kRefillMs have passed since the first of them. The whole process
// has a budget of its own (kBurstLinesInAll, refilled the same way), and at most kMaxAddresses
// addresses are told apart: the lines of others are counted together under OtherAddress.
//
// Not thread-safe: the log calls it under its lock.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantrel {

class TActivityThrottle {
 public:
  static constexpr int kBurstLines = 20;
  static constexpr int kBurstLinesInAll = 100;
  static constexpr int64_t kRefillMs = 60000;
  static constexpr size_t kMaxAddresses = 64;
  static constexpr const char* OtherAddress = "other";

  struct TSummary {
    std::string Address;
    int64_t SinceMs = 0;                                   // the first line counted
    std::vector<std::pair<const char*, uint64_t>> Counts;  // by event, in order of first count
  };

  // Whether a line of event (a text that lives for the whole run) about a caller at address may be
  // written now; false: it was counted for the address's summary.
  bool Admit(const std::string& address, const char* event, int64_t nowMs);
  // The summaries due at nowMs, or all there are when all is set; each is given once.
  std::vector<TSummary> TakeDue(int64_t nowMs, bool all);

 private:
  struct TBudget {
    int Lines = 0;
    int64_t RefilledMs = 0;
    void Refill(int burst, int64_t nowMs);
  };
  struct TAddress {
    TBudget Budget;
    TSummary Pending;  // no counts: nothing pending
  };
  TAddress* Find(const std::string& address, int64_t nowMs);
  static void Count(TAddress& a, const std::string& address, const char* event, int64_t nowMs);

  bool FStarted = false;
  TBudget FAll;
  std::unordered_map<std::string, TAddress> FAddresses;
  TAddress FOther;
  int64_t FNextDueMs = INT64_MAX;
};

}  // namespace vantrel
