#pragma once
// The HTTP tunnel (/datasnap/tunnel): the TCP protocol's byte stream carried over HTTP requests.
//   PUT (or POST) ?dss=0&c=<n>   a new tunnel session; the body goes to its TCP session;
//                                reply {"response":["<sid>",<bytes accepted>]}
//   PUT (or POST) ?dss=<sid>     more bytes for the session
//   GET ?dss=<sid>&c=<max>       up to max bytes of the session's output (500 when there are none)
//   POST with form dss=-<sid>    ends the session
// Each write runs the requests it completes at once, so its replies are ready for the next GET; when
// a call waits for its answer (DSMethodTable.h), the write that ran it is answered once the call is,
// and the requests after it run then (nothing waits meanwhile).
// Bounded (DSBudgets.h): sessions in all and per client address, unread output (checked before each
// request the session runs); a request that has begun must go on arriving within the stall time, or
// the session ends with it; sessions unused for the REST session time expire.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/datasnap/DSEngine.h"
#include "core/datasnap/DSRestDispatcher.h"
#include "core/datasnap/DSRestPath.h"

namespace vantrel {

class TDSTunnel {
 public:
  explicit TDSTunnel(std::shared_ptr<const TDSEngine> engine);
  ~TDSTunnel();
  TDSHttpResponse Handle(const TDSHttpRequest& request, const TDSRestTarget& target);
  size_t SessionCount();
  // Ends the sessions that have expired or whose request stalled; returns the milliseconds until the
  // next one is due (-1: no session left).
  int64_t Sweep();
  // Ends, with reason why, every session whose calls named clientId (letter case aside); returns how
  // many. Does not wait: a session inside a call ends when that call's request returns.
  size_t CloseClient(const std::string& clientId, TDSEndReason why);
  // runWithin(ms) asks the owner to run Sweep within ms: when a session is created (see
  // TDSRestSessions::SetOnCreated) and when a request has begun in one.
  void SetSweepTimer(std::function<void(int64_t ms)> runWithin) { FRunWithin = std::move(runWithin); }

 private:
  struct TSession;
  int64_t Now() const;
  std::shared_ptr<TSession> Find(const std::string& id);
  void ExpireLocked(std::vector<std::shared_ptr<TSession>>& gone);
  static void End(std::vector<std::shared_ptr<TSession>>& gone);
  void Remove(const std::string& id);
  // After the session's TCP session has run what it could (its lock held): its end, the stall time
  // of a request begun.
  void Ran(TSession& s);
  // The response to the write that ran a call that waits: body once the call is answered.
  TDSHttpResponse AfterAnswer(std::shared_ptr<TSession> s, std::string body);

  std::shared_ptr<const TDSEngine> FEngine;
  std::function<void(int64_t ms)> FRunWithin;
  std::mutex FLock;
  std::map<std::string, std::shared_ptr<TSession>> FSessions;
  std::mt19937 FRandom;
};

}  // namespace vantrel
