#pragma once
// The REST side of the HTTP service, independent of the socket: a request (verb, target, body,
// Pragma header) in, a response out. Calls /datasnap/rest/<Class>/<Method>/<inputs...> with the
// session's instance of the served class and answers {"result":[var, out and return values]},
// or the raw bytes of a stream that is the only output (unless json=true), or 500 {"error":"..."}
// (values: DSRestCall.h). Sessions: "Pragma: dssession=<id>" (or ?sid= / ?SESSIONID=); an unknown
// one gets 403; a request without one runs in the HTTP connection's session (DSRestSessions.h).
// Thread-safe.
// /datasnap/tunnel goes to the HTTP tunnel (DSTunnel.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
  std::string_view UserAgent;  // the User-Agent header; valid while the request is handled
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
  // A call that waits for its answer (DSMethodTable.h): the response is Finish's, made on the
  // connection's strand once Later's wait is over (it may wait again); nothing waits meanwhile.
  std::shared_ptr<TDSLater> Later;
  std::function<TDSHttpResponse()> Finish;
};

class TDSTunnel;
class TDSRestSessions;

class TDSRestDispatcher {
 public:
  explicit TDSRestDispatcher(std::shared_ptr<const TDSEngine> engine);
  ~TDSRestDispatcher();  // ends the sessions (disconnect notifications)
  TDSRestDispatcher(const TDSRestDispatcher&) = delete;
  TDSRestDispatcher& operator=(const TDSRestDispatcher&) = delete;

  TDSHttpResponse Handle(const TDSHttpRequest& request);
  // Ends the sessions (and tunnel sessions) that have expired; returns the milliseconds until the
  // next one expires (-1: no session left).
  int64_t Sweep();
  // runWithin(ms) asks the owner to run Sweep within ms: called when a session is created, so the
  // owner's timer sleeps while there is no session. Set before the first request.
  void SetSweepTimer(std::function<void(int64_t ms)> runWithin);
  size_t SessionCount();
  // Ends, with reason why, every REST and tunnel session whose calls named clientId (letter case
  // aside); returns how many. Does not wait for calls running in them.
  size_t CloseClient(const std::string& clientId, TDSEndReason why);

 private:
  std::shared_ptr<const TDSEngine> FEngine;
  std::shared_ptr<TDSRestSessions> FSessions;  // also kept by the calls that wait
  std::unique_ptr<TDSTunnel> FTunnel;
};

}  // namespace vantrel
