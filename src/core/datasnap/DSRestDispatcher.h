#pragma once
// The REST side of the HTTP service, independent of the socket: a request (verb, target, body,
// Pragma header) in, a response out. Calls /datasnap/rest/<Class>/<Method>/<inputs...> with the
// session's instance of the served class and answers {"result":[var, out and return values]},
// or the raw bytes of a stream that is the only output (unless json=true), or 500 {"error":"..."}.
// Sessions: "Pragma: dssession=<id>" (or ?sid= / ?SESSIONID=); a new one is made when none is
// given; an unknown one gets 403. Thread-safe; calls of one session run one at a time.
// /datasnap/tunnel goes to the HTTP tunnel (DSTunnel.h).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "core/datasnap/DSEngine.h"

namespace vantrel {

struct TDSHttpRequest {
  std::string Verb;    // GET, POST, PUT, DELETE ...
  std::string Target;  // path and query as sent
  std::string Body;
  std::string Pragma;  // the Pragma header, if any
  std::string PeerAddress;
};

struct TDSHttpResponse {
  int Status = 200;
  std::string Reason;  // empty: the standard text
  std::string Body;
  std::string Pragma;  // the Pragma header to send, if any
};

class TDSTunnel;

class TDSRestDispatcher {
 public:
  explicit TDSRestDispatcher(std::shared_ptr<const TDSEngine> engine);
  ~TDSRestDispatcher();  // ends the sessions (disconnect notifications)
  TDSRestDispatcher(const TDSRestDispatcher&) = delete;
  TDSRestDispatcher& operator=(const TDSRestDispatcher&) = delete;

  TDSHttpResponse Handle(const TDSHttpRequest& request);
  size_t SessionCount();

 private:
  struct TSession {
    std::string Id;
    std::mutex CallLock;
    std::unique_ptr<TDSMethodInstance> Instance;
    int64_t LastUse = 0;
    TDSConnectionEvent Info;
  };
  int64_t Now() const;
  std::shared_ptr<TSession> FindOrCreate(const std::string& id, const std::string& peer, bool& expired);
  void Expire();
  void EndSessions(std::vector<std::shared_ptr<TSession>>& gone);

  std::shared_ptr<const TDSEngine> FEngine;
  std::mutex FLock;
  std::map<std::string, std::shared_ptr<TSession>> FSessions;
  std::mt19937 FRandom;
  std::unique_ptr<TDSTunnel> FTunnel;
};

}  // namespace vantrel
