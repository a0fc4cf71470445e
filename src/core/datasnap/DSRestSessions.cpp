#include "core/datasnap/DSRestSessions.h"

#include <algorithm>
#include <chrono>

#include "core/base/Text.h"

namespace vantrel {

TDSRestSessions::TDSRestSessions(std::shared_ptr<const TDSEngine> engine)
    : FEngine(std::move(engine)), FRandom(std::random_device{}()) {}

TDSRestSessions::~TDSRestSessions() {
  TGone gone;
  {
    std::lock_guard<std::mutex> g(FLock);
    while (!FFresh.empty()) RemoveLocked(*FFresh.front(), TDSEndReason::ServerClosed, gone);
    while (!FNamed.empty()) RemoveLocked(*FNamed.front(), TDSEndReason::ServerClosed, gone);
  }
  End(gone);
}

int64_t TDSRestSessions::Now() const { return FEngine->Now(); }

size_t TDSRestSessions::Count() {
  std::lock_guard<std::mutex> g(FLock);
  return FSessions.size();
}

int64_t TDSRestSessions::Sweep() {
  TGone gone;
  int64_t next = -1;
  {
    std::lock_guard<std::mutex> g(FLock);
    const int64_t now = Now();
    ExpireLocked(now, gone);
    // The lists are in the order of last use: their first sessions expire first.
    for (TSessionList* list : {&FFresh, &FNamed})
      if (!list->empty()) {
        const int64_t in = list->front()->LastUse + FEngine->Limits.RestSessionTimeoutMs + 1 - now;
        next = next < 0 ? in : std::min(next, in);
      }
  }
  End(gone);
  return next < 0 ? next : std::max<int64_t>(next, 0);
}

void TDSRestSessions::Close(const std::string& id) {
  TGone gone;
  {
    std::lock_guard<std::mutex> g(FLock);
    if (auto it = FSessions.find(id); it != FSessions.end())
      RemoveLocked(*it->second, TDSEndReason::ClientClosed, gone);
  }
  End(gone);
}

std::string TDSRestSession::ClientId() {
  std::lock_guard<std::mutex> g(InstanceLock);
  return Instance ? Instance->ClientId() : std::string();
}

void TDSRestSessions::End(TGone& gone, bool wait) {
  for (auto& s : gone) Finish(*s, wait);
  gone.clear();
}

void TDSRestSessions::Finish(TDSRestSession& s, bool wait) {
  std::unique_lock<std::mutex> call(s.CallLock, std::defer_lock);
  if (wait) call.lock();              // after a call still running in it
  else if (!call.try_lock()) return;  // the request of the call running in it finishes it (Release)
  if (s.Finished) return;
  s.Finished = true;
  std::unique_ptr<TDSMethodInstance> instance;
  {
    std::lock_guard<std::mutex> g(s.InstanceLock);
    instance = std::move(s.Instance);
  }
  if (instance) s.Info.ClientId = instance->ClientId();
  instance.reset();
  call.unlock();
  if (FEngine->OnDisconnect) FEngine->OnDisconnect(s.Info);
}

size_t TDSRestSessions::CloseClient(const std::string& clientId, TDSEndReason why) {
  if (clientId.empty()) return 0;
  TGone gone;
  {
    std::lock_guard<std::mutex> g(FLock);
    std::vector<TDSRestSession*> matching;
    for (const auto& [id, s] : FSessions)
      if (SameText(s->ClientId(), clientId)) matching.push_back(s.get());
    for (TDSRestSession* s : matching) RemoveLocked(*s, why, gone);
  }
  const size_t closed = gone.size();
  End(gone, false);
  return closed;
}

void TDSRestSessions::RemoveLocked(TDSRestSession& s, TDSEndReason why, TGone& gone) {
  if (s.Ended) return;
  s.Ended = true;
  s.Info.Reason = why;
  gone.push_back(*s.Pos);
  if (auto it = FPerAddress.find(s.Host); it != FPerAddress.end() && --it->second == 0) FPerAddress.erase(it);
  (s.Named ? FNamed : FFresh).erase(s.Pos);
  FSessions.erase(s.Id);
}

// Oldest first: the lists are in the order of last use, so this touches only what has expired.
void TDSRestSessions::ExpireLocked(int64_t now, TGone& gone) {
  for (TSessionList* list : {&FFresh, &FNamed}) {
    while (!list->empty() && now - list->front()->LastUse > FEngine->Limits.RestSessionTimeoutMs) {
      TDSRestSession& s = *list->front();
      if (s.Calls > 0) {  // in a long call: it is in use
        s.LastUse = now;
        list->splice(list->end(), *list, s.Pos);
        continue;
      }
      RemoveLocked(s, TDSEndReason::SessionExpired, gone);
    }
  }
}

// Ends the least recently used session of the list (of one address when host is given) that is
// not in a call and not pinned. False when there is none.
bool TDSRestSessions::MakeRoomLocked(TSessionList& list, const std::string* host, TGone& gone) {
  for (auto& s : list) {
    if (s->Calls > 0 || (host && s->Host != *host)) continue;
    if (s->Instance && s->Instance->Pinned()) continue;
    RemoveLocked(*s, TDSEndReason::MadeRoom, gone);
    return true;
  }
  return false;
}

std::shared_ptr<TDSRestSession> TDSRestSessions::CreateLocked(const std::string& peer, TGone& gone) {
  const std::string host = DSPeerHost(peer);
  auto mine = FPerAddress.find(host);
  const bool addressFull = mine != FPerAddress.end() && mine->second >= FEngine->Limits.MaxRestSessionsPerAddress;
  const bool tableFull = FSessions.size() >= FEngine->Limits.MaxRestSessions;
  // Room is made in the address's share or in the whole table, by a session no request has named
  // first; when every session there is busy or pinned there is none, and no session is made.
  const std::string* among = addressFull ? &host : nullptr;
  if ((addressFull || tableFull) && !MakeRoomLocked(FFresh, among, gone) && !MakeRoomLocked(FNamed, among, gone))
    return nullptr;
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
  s->Info.Kind = TDSClientKind::Rest;
  s->Info.PeerAddress = peer;
  FSessions[id] = s;
  s->Pos = FFresh.insert(FFresh.end(), s);
  ++FPerAddress[host];
  return s;
}

std::shared_ptr<TDSRestSession> TDSRestSessions::Acquire(const std::string& id, const std::string& peer,
                                                         std::weak_ptr<TDSRestSession>* connectionSession, bool* full) {
  TGone gone;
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
        // Its client has come back with it: one of the sessions clients use now.
        if (!s->Named) {
          FFresh.erase(s->Pos);
          s->Named = true;
          s->Pos = FNamed.insert(FNamed.end(), s);
        }
      }
    } else {
      if (connectionSession) s = connectionSession->lock();
      if (s && s->Ended) s.reset();
      if (!s) {
        s = CreateLocked(peer, gone);
        created = s != nullptr;
        if (!s && full) *full = true;
        if (!s) FEngine->Budget.Count(TDSBudgetEvent::SessionRefused);
        if (connectionSession) *connectionSession = s;
      }
    }
    if (s) {
      s->LastUse = now;
      s->Calls++;
      TSessionList& list = s->Named ? FNamed : FFresh;
      list.splice(list.end(), list, s->Pos);
    }
  }
  End(gone);
  if (created && FEngine->OnConnect) FEngine->OnConnect(s->Info);
  if (created && FOnCreated) FOnCreated();
  return s;
}

void TDSRestSessions::Release(TDSRestSession& s) {
  {
    std::lock_guard<std::mutex> g(FLock);
    s.Calls--;
    if (!s.Ended) {
      s.LastUse = Now();
      TSessionList& list = s.Named ? FNamed : FFresh;
      list.splice(list.end(), list, s.Pos);
      return;
    }
  }
  Finish(s, false);  // ended while this request ran in it, without waiting for it (CloseClient)
}

}  // namespace vantrel
