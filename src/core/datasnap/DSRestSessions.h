#pragma once
// The REST session table, independent of sockets and of how a request is decoded. A request names
// its session ("Pragma: dssession=<id>", ?sid=, ?SESSIONID=) or runs in a new one, which the HTTP
// connection keeps for its further requests that name none, so a client that never sends its id
// costs one session per connection, not one per request. The sessions are bounded in all and per
// client address, whatever their state: a new session takes the place of the longest-unused one that
// no request has named yet, then of the longest-unused named one, never of one busy or pinned; when
// there is none, no session is made. Sessions unused for RestSessionTimeoutMs end (Sweep; also as
// requests come). Thread-safe; calls of one session run one at a time under
// its CallLock. Time comes from the engine's NowMs (the steady clock when empty); connect and disconnect go to the
// engine's callbacks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/datasnap/DSEngine.h"

namespace vantrel {

class TDSRestSession {
 public:
  std::string Id;
  std::string Host;  // the client's address without the port
  TDSConnectionEvent Info;
  std::mutex CallLock;
  std::unique_ptr<TDSMethodInstance> Instance;  // under CallLock; created and ended also under InstanceLock
  std::mutex InstanceLock;                      // Instance against ClientId
  std::atomic<bool> Ended{false};
  bool Finished = false;  // under CallLock: the instance is gone and the disconnect told
  // Who the session's calls said its client is (TDSMethodInstance::ClientId); any thread.
  std::string ClientId();
  // Guarded by the table's lock:
  int64_t LastUse = 0;
  int Calls = 0;       // requests running in it
  bool Named = false;  // a request has named it
  std::list<std::shared_ptr<TDSRestSession>>::iterator Pos;
};

class TDSRestSessions {
 public:
  explicit TDSRestSessions(std::shared_ptr<const TDSEngine> engine);
  ~TDSRestSessions();  // ends every session (disconnect notifications)
  TDSRestSessions(const TDSRestSessions&) = delete;
  TDSRestSessions& operator=(const TDSRestSessions&) = delete;

  // The session a request runs in, counted as busy until Release: the one named by id, or (no id)
  // the connection's session or a new one, which connectionSession then keeps (may be nullptr).
  // nullptr when the id is unknown or has expired, or when a new session is needed and there is no
  // room for it (full, when given, is then set): every session that could make room is busy or pinned.
  std::shared_ptr<TDSRestSession> Acquire(const std::string& id, const std::string& peer,
                                          std::weak_ptr<TDSRestSession>* connectionSession, bool* full = nullptr);
  void Release(TDSRestSession& s);
  // Ends the session with this id, if any (CloseSession).
  void Close(const std::string& id);
  // Ends, with reason why, every session whose ClientId is clientId (letter case aside); returns how
  // many. Does not wait: a session inside a call is ended by that call's request when it returns.
  size_t CloseClient(const std::string& clientId, TDSEndReason why);
  // Ends the sessions that have expired; returns the milliseconds until the next one expires (-1: no
  // session left).
  int64_t Sweep();
  // Runs after a session is created (outside the table's lock): the owner's sweep sleeps while there
  // is none. Set before the first request.
  void SetOnCreated(std::function<void()> onCreated) { FOnCreated = std::move(onCreated); }
  size_t Count();
  int64_t Now() const;

 private:
  using TSessionList = std::list<std::shared_ptr<TDSRestSession>>;
  using TGone = std::vector<std::shared_ptr<TDSRestSession>>;
  std::shared_ptr<TDSRestSession> CreateLocked(const std::string& peer, TGone& gone);
  void ExpireLocked(int64_t now, TGone& gone);
  bool MakeRoomLocked(TSessionList& list, const std::string* host, TGone& gone);
  void RemoveLocked(TDSRestSession& s, TDSEndReason why, TGone& gone);
  // Frees the instances of sessions taken out of the table and tells their disconnect, each once:
  // after a call still running in it when wait, else only those not in a call (see Release).
  void End(TGone& gone, bool wait = true);
  void Finish(TDSRestSession& s, bool wait);

  std::shared_ptr<const TDSEngine> FEngine;
  std::function<void()> FOnCreated;
  std::mutex FLock;
  std::unordered_map<std::string, std::shared_ptr<TDSRestSession>> FSessions;
  TSessionList FNamed;                                  // sessions a request has named, least recently used first
  TSessionList FFresh;                                  // sessions no request has named yet, least recently used first
  std::unordered_map<std::string, size_t> FPerAddress;  // sessions of each client address
  std::mt19937 FRandom;
};

}  // namespace vantrel
