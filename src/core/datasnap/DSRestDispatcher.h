#pragma once
// The REST side of the HTTP service, independent of the socket: a request (verb, target, body,
// Pragma header) in, a response out. Calls /datasnap/rest/<Class>/<Method>/<inputs...> with the
// session's instance of the served class and answers {"result":[var, out and return values]},
// or the raw bytes of a stream that is the only output (unless json=true), or 500 {"error":"..."}.
// Sessions: "Pragma: dssession=<id>" (or ?sid= / ?SESSIONID=); an unknown one gets 403. A request
// without one is answered in a new session, whose id the reply carries; the HTTP connection keeps
// that session for its further requests without one, so a client that never sends its id costs
// one session per connection, not one per request. Sessions no request has named yet are kept
// apart (bounded, each client address at most its share) from the sessions clients use, so they
// never push those out. Sessions unused for RestSessionTimeoutMs end (Sweep, run by the service's
// timer; also as requests come). Thread-safe; calls of one session run one at a time.
// /datasnap/tunnel goes to the HTTP tunnel (DSTunnel.h).
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

#include "core/datasnap/DSEngine.h"

namespace vantrel {

class TDSRestSession;

struct TDSHttpRequest {
  std::string Verb;    // GET, POST, PUT, DELETE ...
  std::string Target;  // path and query as sent
  std::string Body;
  std::string Pragma;  // the Pragma header, if any
  std::string PeerAddress;
  // The session of this HTTP connection's requests without one (kept by the connection); none for
  // a request on its own.
  std::weak_ptr<TDSRestSession>* ConnectionSession = nullptr;
  // Every request header, names in lower case, for requests outside /datasnap/ (the pendant pages
  // read If-None-Match and Accept-Encoding); REST and the tunnel need none beyond Pragma, so the
  // HTTP service leaves this empty for them.
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Header(std::string_view lowerName) const {
    for (const auto& [n, v] : Headers)
      if (n == lowerName) return v;
    return {};
  }
};

struct TDSHttpResponse {
  int Status = 200;
  std::string Reason;  // empty: the standard text
  std::string Body;
  std::string Pragma;                                        // the Pragma header to send, if any
  std::vector<std::pair<std::string, std::string>> Headers;  // further headers to send
};

class TDSTunnel;

class TDSRestDispatcher {
 public:
  explicit TDSRestDispatcher(std::shared_ptr<const TDSEngine> engine);
  ~TDSRestDispatcher();  // ends the sessions (disconnect notifications)
  TDSRestDispatcher(const TDSRestDispatcher&) = delete;
  TDSRestDispatcher& operator=(const TDSRestDispatcher&) = delete;

  TDSHttpResponse Handle(const TDSHttpRequest& request);
  // Ends the sessions (and tunnel sessions) that have expired.
  void Sweep();
  size_t SessionCount();

 private:
  using TSessionList = std::list<std::shared_ptr<TDSRestSession>>;
  int64_t Now() const;
  // The session a request runs in (counted as busy until Release), or nullptr when its id is
  // unknown or expired.
  std::shared_ptr<TDSRestSession> Acquire(const TDSHttpRequest& request, const std::string& id);
  void Release(TDSRestSession& s);
  std::shared_ptr<TDSRestSession> CreateLocked(const std::string& peer,
                                               std::vector<std::shared_ptr<TDSRestSession>>& gone);
  void ExpireLocked(int64_t now, std::vector<std::shared_ptr<TDSRestSession>>& gone);
  bool MakeRoomLocked(TSessionList& list, const std::string* host, std::vector<std::shared_ptr<TDSRestSession>>& gone);
  void RemoveLocked(TDSRestSession& s, std::vector<std::shared_ptr<TDSRestSession>>& gone);
  void EndSessions(std::vector<std::shared_ptr<TDSRestSession>>& gone);

  std::shared_ptr<const TDSEngine> FEngine;
  std::mutex FLock;
  std::unordered_map<std::string, std::shared_ptr<TDSRestSession>> FSessions;
  TSessionList FNamed;  // sessions a request has named, least recently used first
  TSessionList FFresh;  // sessions no request has named yet, least recently used first
  std::unordered_map<std::string, size_t> FFreshPerAddress;
  std::mt19937 FRandom;
  std::unique_ptr<TDSTunnel> FTunnel;
};

}  // namespace vantrel
