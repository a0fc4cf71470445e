#include "core/datasnap/DSRestDispatcher.h"

#include <algorithm>

#include "core/base/Exceptions.h"
#include "core/base/Text.h"
#include "core/datasnap/DSRestCall.h"
#include "core/datasnap/DSRestPath.h"
#include "core/datasnap/DSRestSessions.h"
#include "core/datasnap/DSTunnel.h"

namespace vantrel {

namespace {
bool StrToBool(const std::string& s) {
  int i = 0;
  if (TryStrToInt(s, i)) return i != 0;
  return SameText(Trim(s), "true");
}

std::string SessionIdFrom(const TDSHttpRequest& r, const TDSRestTarget& t) {
  std::string lower = AsciiLower(r.Pragma);
  size_t p = lower.find("dssession=");
  if (p != std::string::npos) {
    size_t start = p + 10;
    size_t end = r.Pragma.find_first_of(", ;", start);
    return r.Pragma.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  if (auto it = t.Query.find("sid"); it != t.Query.end()) return it->second;
  if (auto it = t.Query.find("sessionid"); it != t.Query.end()) return it->second;
  return "";
}

TDSHttpResponse SessionExpired() {
  TDSHttpResponse r;
  r.Status = 403;
  r.Reason = "Session has expired";
  r.Body = "{\"SessionExpired\":\"The specified session has expired due to inactivity or was an invalid Session ID\"}";
  return r;
}

// Ends a request's use of its session on every path, when its answer has been made.
struct TSessionUse {
  std::shared_ptr<TDSRestSessions> Sessions;
  std::shared_ptr<TDSRestSession> Session;
  ~TSessionUse() { Sessions->Release(*Session); }
};

// The response of a call that waits: made once the wait is over, with the rest of the call run in
// its session (which stays in use until then).
TDSHttpResponse Later(TDSHttpResponse r, std::shared_ptr<TSessionUse> use, std::shared_ptr<TDSParams> values,
                      bool json) {
  r.Later = values->Later();
  r.Finish = [r, use, values, json]() mutable {
    r.Later.reset();
    try {
      {
        std::lock_guard<std::mutex> call(use->Session->CallLock);
        if (use->Session->Ended) return SessionExpired();  // closed while the call waited
        DSResume(use->Session->Instance, *values);
      }
      if (values->Later()) return Later(r, use, values, json);
      r.Body = DSRestWriteOutputs(*values, json);
    } catch (const std::exception& e) {
      r.Status = 500;
      r.Body = DSRestErrorBody(e.what());
    }
    return r;
  };
  return r;
}
}  // namespace

TDSRestDispatcher::TDSRestDispatcher(std::shared_ptr<const TDSEngine> engine)
    : FEngine(std::move(engine)),
      FSessions(std::make_shared<TDSRestSessions>(FEngine)),
      FTunnel(std::make_unique<TDSTunnel>(FEngine)) {}

TDSRestDispatcher::~TDSRestDispatcher() = default;

size_t TDSRestDispatcher::SessionCount() { return FSessions->Count(); }

size_t TDSRestDispatcher::CloseClient(const std::string& clientId, TDSEndReason why) {
  return FSessions->CloseClient(clientId, why) + FTunnel->CloseClient(clientId, why);
}

int64_t TDSRestDispatcher::Sweep() {
  const int64_t rest = FSessions->Sweep(), tunnel = FTunnel->Sweep();
  if (rest < 0) return tunnel;
  return tunnel < 0 ? rest : std::min(rest, tunnel);
}

void TDSRestDispatcher::SetSweepTimer(std::function<void(int64_t ms)> runWithin) {
  // A new session is the last to expire; the sweep is due by then at the latest.
  auto created = [runWithin, in = FEngine->Limits.RestSessionTimeoutMs + 1] { runWithin(in); };
  FSessions->SetOnCreated(created);
  FTunnel->SetSweepTimer(std::move(runWithin));
}

TDSHttpResponse TDSRestDispatcher::Handle(const TDSHttpRequest& request) {
  TDSHttpResponse r;
  TDSRestTarget t = DSParseRestTarget(request.Verb, request.Target);
  if (t.Kind == TDSRestTarget::TKind::Outside) {
    r.Status = 404;
    r.Body = "Not Found";
    return r;
  }
  if (t.Kind == TDSRestTarget::TKind::Tunnel) return FTunnel->Handle(request, t);
  if (t.Kind != TDSRestTarget::TKind::Rest) {
    r.Status = 501;
    r.Body = "Not Implemented";
    return r;
  }
  const std::string sessionId = SessionIdFrom(request, t);
  if (SameText(t.ClassName, "CloseSession") && t.MethodName.empty()) {
    FSessions->Close(sessionId);
    r.Reason = "{\"result\":[true]}";
    return r;
  }
  bool full = false;
  std::shared_ptr<TDSRestSession> session =
      FSessions->Acquire(sessionId, request.PeerAddress, request.ConnectionSession, &full);
  if (!session && full) {
    r.Status = 503;
    r.Body = DSRestErrorBody("Too many sessions");
    return r;
  }
  if (!session) return SessionExpired();
  std::shared_ptr<TSessionUse> use(new TSessionUse{FSessions, session});
  r.Pragma = "dssession=" + session->Id + ",dssessionexpires=" + std::to_string(FEngine->Limits.RestSessionTimeoutMs);
  try {
    const TDSMethodTable& table = *FEngine->Table;
    const TDSMethod* m = SameText(t.ClassName, table.ClassName()) ? table.FindMethod(t.MethodName) : nullptr;
    if (!m) throw Exception(t.ClassName + "." + t.MethodName + " method not found in the server method list");
    auto values = std::make_shared<TDSParams>(m->Info);
    DSRestReadInputs(t.Segments, request.Verb, request.Body, *values);
    {
      std::lock_guard<std::mutex> call(session->CallLock);
      if (session->Ended) return SessionExpired();  // closed while this request waited
      if (!session->Instance) {
        auto instance =
            table.CreateInstance({TDSClientKind::Rest, session->Info.PeerAddress, DSPeerUserAgent(request.UserAgent)});
        std::lock_guard<std::mutex> g(session->InstanceLock);
        session->Instance = std::move(instance);
      }
      DSInvoke(*m, session->Instance, table, {}, *values);  // the peer is the session's, given above
    }
    auto json = t.Query.find("json");
    const bool asJson = json != t.Query.end() && StrToBool(json->second);
    if (values->Later()) return Later(std::move(r), std::move(use), values, asJson);
    r.Body = DSRestWriteOutputs(*values, asJson);
  } catch (const std::exception& e) {
    r.Status = 500;
    r.Body = DSRestErrorBody(e.what());
  }
  return r;
}

}  // namespace vantrel
