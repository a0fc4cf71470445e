#include "core/datasnap/DSTunnel.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "core/base/Text.h"
#include "core/datasnap/DSTcpSession.h"

namespace vantrel {

struct TDSTunnel::TSession {
  // A session taken out of the table without waiting for its lock ends with its last request.
  ~TSession() {
    if (Tcp) Tcp->End(EndReason);
  }
  std::mutex Lock;
  std::unique_ptr<TDSTcpSession> Tcp;  // set before the session enters the table, reset after it left
  std::string Output;
  bool Open = true;
  std::string Host;  // the client's address
  int64_t LastUse = 0;
  std::atomic<int64_t> StalledSince{0};                 // a request has begun and waits for its rest since (0: none)
  TDSEndReason EndReason = TDSEndReason::ServerClosed;  // set as it leaves the table (CloseClient)
};

namespace {
TDSHttpResponse Error(int status, const std::string& message) {
  TDSHttpResponse r;
  r.Status = status;
  r.Body = "{\"error\":\"" + message + "\"}";
  return r;
}

std::string QueryValue(const TDSRestTarget& t, const char* name) {
  auto it = t.Query.find(name);
  return it == t.Query.end() ? std::string() : it->second;
}
}  // namespace

TDSTunnel::TDSTunnel(std::shared_ptr<const TDSEngine> engine)
    : FEngine(std::move(engine)), FRandom(std::random_device{}()) {}

TDSTunnel::~TDSTunnel() {
  std::map<std::string, std::shared_ptr<TSession>> all;
  {
    std::lock_guard<std::mutex> g(FLock);
    all.swap(FSessions);
  }
  for (auto& [id, s] : all) {
    std::lock_guard<std::mutex> g(s->Lock);
    s->Tcp.reset();
  }
}

int64_t TDSTunnel::Now() const { return FEngine->Now(); }

size_t TDSTunnel::SessionCount() {
  std::lock_guard<std::mutex> g(FLock);
  return FSessions.size();
}

void TDSTunnel::ExpireLocked(std::vector<std::shared_ptr<TSession>>& gone) {
  const int64_t now = Now();
  for (auto it = FSessions.begin(); it != FSessions.end();) {
    const int64_t stalled = it->second->StalledSince.load();
    if (stalled && now - stalled > FEngine->Limits.StallTimeoutMs) {
      it->second->EndReason = TDSEndReason::TimedOut;
      gone.push_back(it->second);
      it = FSessions.erase(it);
    } else if (now - it->second->LastUse > FEngine->Limits.RestSessionTimeoutMs) {
      gone.push_back(it->second);
      it = FSessions.erase(it);
    } else {
      ++it;
    }
  }
}

void TDSTunnel::End(std::vector<std::shared_ptr<TSession>>& gone) {
  for (auto& s : gone) {
    std::lock_guard<std::mutex> g(s->Lock);
    if (s->Tcp)
      s->Tcp->End(s->EndReason == TDSEndReason::TimedOut ? TDSEndReason::TimedOut : TDSEndReason::SessionExpired);
    s->Tcp.reset();
  }
}

int64_t TDSTunnel::Sweep() {
  std::vector<std::shared_ptr<TSession>> gone;
  int64_t next = -1;
  {
    std::lock_guard<std::mutex> g(FLock);
    ExpireLocked(gone);
    const int64_t now = Now();
    for (const auto& [id, s] : FSessions) {
      int64_t in = std::max<int64_t>(s->LastUse + FEngine->Limits.RestSessionTimeoutMs + 1 - now, 0);
      if (const int64_t stalled = s->StalledSince.load())
        in = std::min(in, std::max<int64_t>(stalled + FEngine->Limits.StallTimeoutMs + 1 - now, 0));
      next = next < 0 ? in : std::min(next, in);
    }
  }
  End(gone);
  return next;
}

size_t TDSTunnel::CloseClient(const std::string& clientId, TDSEndReason why) {
  if (clientId.empty()) return 0;
  std::vector<std::shared_ptr<TSession>> gone;
  {
    std::lock_guard<std::mutex> g(FLock);
    for (auto it = FSessions.begin(); it != FSessions.end();) {
      if (SameText(it->second->Tcp->ClientId(), clientId)) {
        it->second->EndReason = why;
        gone.push_back(it->second);
        it = FSessions.erase(it);
      } else {
        ++it;
      }
    }
  }
  return gone.size();  // each ends here, or with the request still running in it
}

std::shared_ptr<TDSTunnel::TSession> TDSTunnel::Find(const std::string& id) {
  std::vector<std::shared_ptr<TSession>> gone;
  std::shared_ptr<TSession> found;
  {
    std::lock_guard<std::mutex> g(FLock);
    ExpireLocked(gone);
    if (auto it = FSessions.find(id); it != FSessions.end()) {
      found = it->second;
      found->LastUse = Now();
    }
  }
  End(gone);
  return found;
}

void TDSTunnel::Remove(const std::string& id) {
  std::shared_ptr<TSession> s;
  {
    std::lock_guard<std::mutex> g(FLock);
    auto it = FSessions.find(id);
    if (it == FSessions.end()) return;
    s = it->second;
    FSessions.erase(it);
  }
  std::lock_guard<std::mutex> g(s->Lock);
  if (s->Tcp) s->Tcp->End(TDSEndReason::ClientClosed);  // a session already ended keeps its reason
  s->Tcp.reset();
}

TDSHttpResponse TDSTunnel::Handle(const TDSHttpRequest& request, const TDSRestTarget& target) {
  std::string dss = QueryValue(target, "dss");
  if (SameText(request.Verb, "POST") && request.Body.rfind("dss=-", 0) == 0) dss = request.Body.substr(4);
  if (!dss.empty() && dss[0] == '-') {
    std::string id = DSUrlDecode(dss.substr(1), true);
    id = id.substr(0, id.find('&'));
    Remove(id);
    return TDSHttpResponse{};
  }
  if (SameText(request.Verb, "GET")) {
    auto s = Find(dss);
    if (!s) return Error(500, "Invalid tunnel session");
    int max = 0;
    if (!TryStrToInt(QueryValue(target, "c"), max) || max <= 0) max = 64 * 1024;
    TDSHttpResponse r;
    bool drop = false;
    {
      std::lock_guard<std::mutex> g(s->Lock);
      if (s->Output.empty()) {
        drop = !s->Open;
        r = Error(500, "no data");
      } else {
        size_t n = std::min(s->Output.size(), size_t(max));
        r.Body = s->Output.substr(0, n);
        s->Output.erase(0, n);
        if (s->Output.capacity() > 16 * 1024 && s->Output.size() < s->Output.capacity() / 4) s->Output.shrink_to_fit();
        if (s->Tcp) s->Tcp->Hold(s->Output.size());
      }
    }
    if (drop) Remove(dss);
    return r;
  }
  if (!SameText(request.Verb, "PUT") && !SameText(request.Verb, "POST")) return Error(501, "Not Implemented");

  std::shared_ptr<TSession> s;
  std::string id = dss;
  if (dss.empty() || dss == "0") {
    s = std::make_shared<TSession>();
    TDSConnectionEvent info;
    static std::atomic<uint64_t> nextId{1};
    info.ConnectionId = nextId++;
    info.Protocol = "http";
    info.Kind = TDSClientKind::Tunnel;
    info.PeerAddress = request.PeerAddress;
    s->Tcp = std::make_unique<TDSTcpSession>(FEngine, info, request.UserAgent);
    s->Host = DSPeerHost(request.PeerAddress);
    s->LastUse = Now();
    {
      std::lock_guard<std::mutex> g(FLock);
      const size_t mine = size_t(
          std::count_if(FSessions.begin(), FSessions.end(), [&](const auto& e) { return e.second->Host == s->Host; }));
      if (FSessions.size() >= FEngine->Limits.MaxTunnelSessions ||
          mine >= FEngine->Limits.MaxTunnelSessionsPerAddress) {
        FEngine->Budget.Count(TDSBudgetEvent::SessionRefused);
        return Error(500, "Too many tunnel sessions");
      }
      std::uniform_int_distribution<int> d(1, 999999999);
      do id = std::to_string(d(FRandom));
      while (FSessions.count(id));
      FSessions[id] = s;
    }
    if (FRunWithin) FRunWithin(FEngine->Limits.RestSessionTimeoutMs + 1);
  } else {
    s = Find(dss);
    if (!s) return Error(500, "Invalid tunnel session");
  }
  std::string body = "{\"response\":[\"" + id + "\"," + std::to_string(request.Body.size()) + "]}";
  std::lock_guard<std::mutex> g(s->Lock);
  if (s->Open && s->Tcp) {
    const bool waited = s->Tcp->Waiting() != nullptr;  // the write that ran the call is answered with it
    s->Open = s->Tcp->Receive(reinterpret_cast<const uint8_t*>(request.Body.data()), request.Body.size(), s->Output);
    Ran(*s);
    if (!waited && s->Open && s->Tcp->Waiting()) return AfterAnswer(s, std::move(body));
  }
  TDSHttpResponse r;
  r.Body = std::move(body);
  return r;
}

void TDSTunnel::Ran(TSession& s) {
  if (!s.Open) s.Tcp->End(s.Tcp->ClientDisconnected() ? TDSEndReason::ClientClosed : TDSEndReason::BadRequest);
  // A request that has begun must go on arriving as over TCP; it goes with the session otherwise.
  const bool begun = s.Open && s.Tcp->InMessage();
  if (begun && !s.StalledSince.load()) {
    s.StalledSince = std::max<int64_t>(Now(), 1);
    if (FRunWithin) FRunWithin(FEngine->Limits.StallTimeoutMs + 1);
  } else if (!begun) {
    s.StalledSince = 0;
  }
}

TDSHttpResponse TDSTunnel::AfterAnswer(std::shared_ptr<TSession> s, std::string body) {
  TDSHttpResponse r;
  r.Later = s->Tcp->Waiting();
  r.Finish = [this, s, body] {
    std::lock_guard<std::mutex> g(s->Lock);
    if (s->Open && s->Tcp) {
      s->Open = s->Tcp->Resume(s->Output);
      Ran(*s);
      if (s->Open && s->Tcp->Waiting()) return AfterAnswer(s, body);
    }
    TDSHttpResponse done;
    done.Body = body;
    return done;
  };
  return r;
}

}  // namespace vantrel
