#include "core/datasnap/DSRestDispatcher.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>

#include "core/base/Text.h"
#include "core/datasnap/DSErrors.h"
#include "core/datasnap/DSRestPath.h"
#include "core/datasnap/DSWireJson.h"
#include "core/datasnap/DSTunnel.h"

namespace vantrel {

namespace {
using json = nlohmann::json;

void WriteValue(std::string& out, const TDSValue& v) {
  switch (v.Kind()) {
    case TDSValue::TKind::Null: out += "null"; return;
    case TDSValue::TKind::Boolean: out += v.AsBoolean() ? "true" : "false"; return;
    case TDSValue::TKind::Int32: out += std::to_string(v.AsInt32()); return;
    case TDSValue::TKind::Text: DSWriteString(out, v.AsText(), TDSStringStyle::Rest); return;
    case TDSValue::TKind::Stream: {
      out.push_back('[');
      bool first = true;
      for (uint8_t b : v.AsStream()) {
        if (!first) out.push_back(',');
        first = false;
        out += std::to_string(b);
      }
      out.push_back(']');
      return;
    }
  }
}

[[noreturn]] void BadValue(const std::string& what, const TDSParamInfo& p) {
  throw Exception(what + " is not a valid value for parameter " + p.Name);
}

// A URL segment as a value of the declared type.
TDSValue FromSegment(const std::string& s, const TDSParamInfo& p) {
  if (SameText(s, "null")) return TDSValue::Null();
  switch (p.Type) {
    case TDSParamType::Text: return TDSValue::FromText(s);
    case TDSParamType::Boolean: {
      int i = 0;
      if (SameText(s, "true")) return TDSValue::FromBoolean(true);
      if (SameText(s, "false")) return TDSValue::FromBoolean(false);
      if (TryStrToInt(s, i)) return TDSValue::FromBoolean(i != 0);
      BadValue("'" + s + "'", p);
    }
    case TDSParamType::Int32: {
      int i = 0;
      if (!TryStrToInt(s, i)) BadValue("'" + s + "'", p);
      return TDSValue::FromInt32(i);
    }
    case TDSParamType::Stream: return TDSValue::FromStream(TBytes(s.begin(), s.end()));
  }
  return TDSValue::Null();
}

// A value from the request body as a value of the declared type.
TDSValue FromJson(const json& j, const TDSParamInfo& p) {
  if (j.is_null()) return TDSValue::Null();
  if (j.is_string()) return FromSegment(j.get<std::string>(), p);
  switch (p.Type) {
    case TDSParamType::Text:
      if (j.is_boolean() || j.is_number()) return TDSValue::FromText(j.dump());
      break;
    case TDSParamType::Boolean:
      if (j.is_boolean()) return TDSValue::FromBoolean(j.get<bool>());
      break;
    case TDSParamType::Int32:
      if (j.is_number_integer() && j.get<int64_t>() >= INT32_MIN && j.get<int64_t>() <= INT32_MAX)
        return TDSValue::FromInt32(int32_t(j.get<int64_t>()));
      break;
    case TDSParamType::Stream:
      if (j.is_array()) {
        TBytes b;
        for (const json& e : j) {
          if (!e.is_number_integer() || e.get<int64_t>() < 0 || e.get<int64_t>() > 255) BadValue("A byte array", p);
          b.push_back(uint8_t(e.get<int64_t>()));
        }
        return TDSValue::FromStream(std::move(b));
      }
      break;
  }
  BadValue(j.dump(), p);
}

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

std::string ErrorBody(const std::string& message) {
  std::string s = "{\"error\":";
  DSWriteString(s, message, TDSStringStyle::Rest);
  return s + "}";
}
}  // namespace

class TDSRestSession {
 public:
  std::string Id;
  std::string Host;  // the client's address without the port
  TDSConnectionEvent Info;
  std::mutex CallLock;
  std::unique_ptr<TDSMethodInstance> Instance;  // under CallLock
  std::atomic<bool> Ended{false};
  // Guarded by the dispatcher's lock:
  int64_t LastUse = 0;
  int Calls = 0;       // requests running in it
  bool Named = false;  // a request has named it
  std::list<std::shared_ptr<TDSRestSession>>::iterator Pos;
};

namespace {
std::string HostOf(const std::string& peer) {
  size_t colon = peer.rfind(':');
  return colon == std::string::npos ? peer : peer.substr(0, colon);
}

// Ends a request's use of its session on every path.
struct TSessionUse {
  std::function<void()> Done;
  ~TSessionUse() { Done(); }
};
}  // namespace

TDSRestDispatcher::TDSRestDispatcher(std::shared_ptr<const TDSEngine> engine)
    : FEngine(std::move(engine)), FRandom(std::random_device{}()), FTunnel(std::make_unique<TDSTunnel>(FEngine)) {}

TDSRestDispatcher::~TDSRestDispatcher() {
  std::vector<std::shared_ptr<TDSRestSession>> gone;
  {
    std::lock_guard<std::mutex> g(FLock);
    while (!FFresh.empty()) RemoveLocked(*FFresh.front(), gone);
    while (!FNamed.empty()) RemoveLocked(*FNamed.front(), gone);
  }
  EndSessions(gone);
}

int64_t TDSRestDispatcher::Now() const {
  if (FEngine->NowMs) return FEngine->NowMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

size_t TDSRestDispatcher::SessionCount() {
  std::lock_guard<std::mutex> g(FLock);
  return FSessions.size();
}

void TDSRestDispatcher::Sweep() {
  std::vector<std::shared_ptr<TDSRestSession>> gone;
  {
    std::lock_guard<std::mutex> g(FLock);
    ExpireLocked(Now(), gone);
  }
  EndSessions(gone);
  FTunnel->Sweep();
}

void TDSRestDispatcher::EndSessions(std::vector<std::shared_ptr<TDSRestSession>>& gone) {
  for (auto& s : gone) {
    {
      std::lock_guard<std::mutex> call(s->CallLock);  // after a call still running on it
      s->Instance.reset();
    }
    if (FEngine->OnDisconnect) FEngine->OnDisconnect(s->Info);
  }
  gone.clear();
}

void TDSRestDispatcher::RemoveLocked(TDSRestSession& s, std::vector<std::shared_ptr<TDSRestSession>>& gone) {
  if (s.Ended) return;
  s.Ended = true;
  gone.push_back(*s.Pos);
  if (!s.Named) {
    auto it = FFreshPerAddress.find(s.Host);
    if (it != FFreshPerAddress.end() && --it->second == 0) FFreshPerAddress.erase(it);
  }
  (s.Named ? FNamed : FFresh).erase(s.Pos);
  FSessions.erase(s.Id);
}

// Oldest first: the lists are in the order of last use, so this touches only what has expired.
void TDSRestDispatcher::ExpireLocked(int64_t now, std::vector<std::shared_ptr<TDSRestSession>>& gone) {
  for (TSessionList* list : {&FFresh, &FNamed}) {
    while (!list->empty() && now - list->front()->LastUse > FEngine->Limits.RestSessionTimeoutMs) {
      TDSRestSession& s = *list->front();
      if (s.Calls > 0) {  // in a long call: it is in use
        s.LastUse = now;
        list->splice(list->end(), *list, s.Pos);
        continue;
      }
      RemoveLocked(s, gone);
    }
  }
}

// Ends the least recently used session of the list (of one address when host is given) that is
// not in a call and holds no key. False when there is none.
bool TDSRestDispatcher::MakeRoomLocked(TSessionList& list, const std::string* host,
                                       std::vector<std::shared_ptr<TDSRestSession>>& gone) {
  for (auto& s : list) {
    if (s->Calls > 0 || (host && s->Host != *host)) continue;
    if (s->Instance && s->Instance->HoldsKeys()) continue;
    RemoveLocked(*s, gone);
    return true;
  }
  return false;
}

std::shared_ptr<TDSRestSession> TDSRestDispatcher::CreateLocked(const std::string& peer,
                                                                std::vector<std::shared_ptr<TDSRestSession>>& gone) {
  const std::string host = HostOf(peer);
  auto mine = FFreshPerAddress.find(host);
  if (mine != FFreshPerAddress.end() && mine->second >= FEngine->Limits.MaxRestSessionsPerAddress)
    MakeRoomLocked(FFresh, &host, gone);
  else if (FFresh.size() >= FEngine->Limits.MaxRestSessions) MakeRoomLocked(FFresh, nullptr, gone);
  // When no room could be made (every session busy or holding a key) the list grows for now.
  std::uniform_int_distribution<int> d(0, 999999);
  std::string id;
  do {
    id = std::to_string(d(FRandom)) + "." + std::to_string(d(FRandom)) + "." + std::to_string(d(FRandom));
  } while (FSessions.count(id));
  auto s = std::make_shared<TDSRestSession>();
  s->Id = id;
  s->Host = host;
  static std::atomic<uint64_t> nextId{1};
  s->Info.ConnectionId = nextId++;
  s->Info.Protocol = "http";
  s->Info.PeerAddress = peer;
  FSessions[id] = s;
  s->Pos = FFresh.insert(FFresh.end(), s);
  ++FFreshPerAddress[host];
  return s;
}

std::shared_ptr<TDSRestSession> TDSRestDispatcher::Acquire(const TDSHttpRequest& request, const std::string& id) {
  std::vector<std::shared_ptr<TDSRestSession>> gone;
  std::shared_ptr<TDSRestSession> s;
  bool created = false;
  {
    std::lock_guard<std::mutex> g(FLock);
    const int64_t now = Now();
    ExpireLocked(now, gone);
    if (!id.empty()) {
      auto it = FSessions.find(id);
      if (it != FSessions.end()) {
        s = it->second;
        if (!s->Named) {  // its client has come back with it: one of the sessions clients use now
          auto a = FFreshPerAddress.find(s->Host);
          if (a != FFreshPerAddress.end() && --a->second == 0) FFreshPerAddress.erase(a);
          FFresh.erase(s->Pos);
          s->Named = true;
          if (FNamed.size() >= FEngine->Limits.MaxRestSessions) MakeRoomLocked(FNamed, nullptr, gone);
          s->Pos = FNamed.insert(FNamed.end(), s);
        }
      }
    } else {
      if (request.ConnectionSession) s = request.ConnectionSession->lock();
      if (s && s->Ended) s.reset();
      if (!s) {
        s = CreateLocked(request.PeerAddress, gone);
        created = true;
        if (request.ConnectionSession) *request.ConnectionSession = s;
      }
    }
    if (s) {
      s->LastUse = now;
      s->Calls++;
      TSessionList& list = s->Named ? FNamed : FFresh;
      list.splice(list.end(), list, s->Pos);
    }
  }
  EndSessions(gone);
  if (created && FEngine->OnConnect) FEngine->OnConnect(s->Info);
  return s;
}

void TDSRestDispatcher::Release(TDSRestSession& s) {
  std::lock_guard<std::mutex> g(FLock);
  s.Calls--;
  if (s.Ended) return;
  s.LastUse = Now();
  TSessionList& list = s.Named ? FNamed : FFresh;
  list.splice(list.end(), list, s.Pos);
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
    std::vector<std::shared_ptr<TDSRestSession>> gone;
    {
      std::lock_guard<std::mutex> g(FLock);
      if (auto it = FSessions.find(sessionId); it != FSessions.end()) RemoveLocked(*it->second, gone);
    }
    EndSessions(gone);
    r.Reason = "{\"result\":[true]}";
    return r;
  }
  std::shared_ptr<TDSRestSession> session = Acquire(request, sessionId);
  if (!session) return SessionExpired();
  TSessionUse use{[this, &session] { Release(*session); }};
  r.Pragma = "dssession=" + session->Id + ",dssessionexpires=" + std::to_string(FEngine->Limits.RestSessionTimeoutMs);
  try {
    const TDSMethodTable& table = *FEngine->Table;
    const TDSMethod* m = SameText(t.ClassName, table.ClassName()) ? table.FindMethod(t.MethodName) : nullptr;
    if (!m) throw Exception(t.ClassName + "." + t.MethodName + " method not found in the server method list");
    const auto& ps = m->Info.Params;
    std::vector<size_t> inputs;
    for (size_t i = 0; i < ps.size(); ++i)
      if (ps[i].Direction == TDSParamDirection::In || ps[i].Direction == TDSParamDirection::InOut) inputs.push_back(i);
    TDSParams values(m->Info);
    size_t next = 0;
    auto tooMany = [&] { throw Exception("Too many parameters for " + m->Info.Name); };
    for (const std::string& seg : t.Segments) {
      if (next >= inputs.size()) tooMany();
      values.Value(inputs[next]) = FromSegment(seg, ps[inputs[next]]);
      ++next;
    }
    if ((SameText(request.Verb, "POST") || SameText(request.Verb, "PUT")) && !Trim(request.Body).empty()) {
      json body = json::parse(request.Body, nullptr, false);
      if (body.is_discarded()) throw Exception("The request body is not valid JSON");
      std::vector<json> extra;
      if (body.is_object() && body.size() == 1 && body.contains("_parameters") && body["_parameters"].is_array())
        for (const json& e : body["_parameters"]) extra.push_back(e);
      else extra.push_back(body);
      for (const json& e : extra) {
        if (next >= inputs.size()) tooMany();
        values.Value(inputs[next]) = FromJson(e, ps[inputs[next]]);
        ++next;
      }
    }
    {
      std::lock_guard<std::mutex> call(session->CallLock);
      if (session->Ended) return SessionExpired();  // closed while this request waited
      DSInvoke(*m, session->Instance, table, values);
    }
    std::vector<size_t> outputs;
    for (size_t i = 0; i < ps.size(); ++i)
      if (ps[i].Direction != TDSParamDirection::In) outputs.push_back(i);
    auto json = t.Query.find("json");
    bool streamsAsJson = json != t.Query.end() && StrToBool(json->second);
    if (outputs.size() == 1 && ps[outputs[0]].Type == TDSParamType::Stream && !streamsAsJson &&
        !values.Value(outputs[0]).IsNull()) {
      const TBytes& b = values.Value(outputs[0]).AsStream();
      r.Body.assign(b.begin(), b.end());
      return r;
    }
    r.Body = "{\"result\":[";
    for (size_t k = 0; k < outputs.size(); ++k) {
      if (k) r.Body += ',';
      WriteValue(r.Body, values.Value(outputs[k]));
    }
    r.Body += "]}";
  } catch (const std::exception& e) {
    r.Status = 500;
    r.Body = ErrorBody(e.what());
  }
  return r;
}

}  // namespace vantrel
