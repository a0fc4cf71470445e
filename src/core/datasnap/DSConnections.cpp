#include "core/datasnap/DSConnections.h"

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#ifndef _WIN32
#include <sys/resource.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "core/base/Exceptions.h"
#include "core/base/Text.h"
#include "core/datasnap/DSAdmission.h"
#include "core/datasnap/DSSocketOptions.h"

namespace vantrel {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {
#ifndef _WIN32
// A server with many clients needs more descriptors than the usual default soft limit.
void RaiseDescriptorLimit(size_t wanted) {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= wanted + 64) return;
  r.rlim_cur = std::min<rlim_t>(r.rlim_max, wanted + 64);
  setrlimit(RLIMIT_NOFILE, &r);
}
#endif

// What clients hold is bounded in bytes (DSBudgets.h); the memory must go back to the system when
// they let go of it. glibc raises its threshold for blocks of their own pages as large blocks are
// freed, so that later ones come from its heaps and stay with the process after they are freed
// (measured: 98 MB kept after 256 half-sent 1 MB requests whose live bytes peaked at 40 MB). The
// threshold is kept where glibc starts it, unless the environment sets it (MALLOC_MMAP_THRESHOLD_).
void KeepLargeBlocksApart() {
#ifdef __GLIBC__
  static const bool done = [] {
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    return true;
  }();
  (void)done;
#endif
}
}  // namespace

int64_t TDSConnections::SteadyMs() { return TDSIoThreads::SteadyMs(); }

// The engine's state, shared by the engine object, its connections and its threads: listeners,
// the table of connections, housekeeping tasks.
struct TDSConnectionsState : std::enable_shared_from_this<TDSConnectionsState> {
  struct TListener {
    explicit TListener(net::io_context& io) : Acceptor(net::make_strand(io)), Retry(Acceptor.get_executor()) {}
    tcp::acceptor Acceptor;
    net::steady_timer Retry;  // after an accept failure (no descriptors left)
    TDSLinkFactory Factory;
    bool Open = true;  // guarded by Lock
  };
  struct TTask {
    int64_t Due = TDSIoThreads::kNever;  // steady ms
    std::function<int64_t()> Run;
  };

  explicit TDSConnectionsState(TDSLimits limits)
      : Limits(std::move(limits)), Threads(std::make_shared<TDSIoThreads>(Limits.IoThreads)) {}

  const TDSLimits Limits;
  std::shared_ptr<TDSIoThreads> Threads;

  mutable std::mutex Lock;          // the table, the listeners, the tasks, the stop state
  std::condition_variable Changed;  // a connection has ended (StopListeners waits for it)
  std::list<std::shared_ptr<TDSLink>> Table;
  TDSAddressCounts PerAddress;
  std::list<std::unique_ptr<TListener>> Listeners;
  std::vector<TTask> Tasks;
  bool Stopping = false;

  void StartThreads() {
    std::weak_ptr<TDSConnectionsState> weak = shared_from_this();
    Threads->Start([weak](int64_t now) {
      if (auto self = weak.lock()) return self->Tick(now);
      return TDSIoThreads::kNever;
    });
  }

  // The supervisor's housekeeping: connections past their deadlines, due tasks. Returns when it is
  // next needed: the earliest deadline, the next task due. Every tick looks at every deadline (a
  // deadline set without waking the supervisor relies on that; see TDSIoThreads::Supervise).
  int64_t Tick(int64_t now) {
    std::vector<std::shared_ptr<TDSLink>> late;
    std::vector<size_t> due;
    int64_t next = TDSIoThreads::kNever;
    {
      std::lock_guard<std::mutex> g(Lock);
      if (Stopping) return next;
      for (auto& link : Table) {
        int64_t d = link->FDeadline.load();
        if (d && now >= d) {
          link->FDeadline = 0;
          late.push_back(link);
        } else if (d) {
          next = std::min(next, d);
        }
      }
      for (size_t i = 0; i < Tasks.size(); ++i) {
        if (now >= Tasks[i].Due) {
          Tasks[i].Due = TDSIoThreads::kNever;  // until the task says when, or RunWithin asks
          due.push_back(i);
        }
        next = std::min(next, Tasks[i].Due);
      }
    }
    for (auto& link : late) link->CloseSoon(TDSEndReason::TimedOut);
    for (size_t i : due) net::post(Threads->Io(), [self = shared_from_this(), i] { self->RunTask(i); });
    return next;
  }

  void RunTask(size_t i) {
    std::function<int64_t()> run;
    {
      std::lock_guard<std::mutex> g(Lock);
      if (Stopping || i >= Tasks.size()) return;
      run = Tasks[i].Run;
    }
    const int64_t in = run();
    if (in >= 0) RunWithin(i, in);
  }

  void RunWithin(size_t i, int64_t ms) {
    int64_t due;
    {
      std::lock_guard<std::mutex> g(Lock);
      if (Stopping || i >= Tasks.size()) return;
      Tasks[i].Due = due = std::min(Tasks[i].Due, TDSIoThreads::SteadyMs() + std::max<int64_t>(ms, 0));
    }
    Threads->WakeBy(due);
  }

  // ---- listeners and the table

  void Accept(TListener* l) {
    l->Acceptor.async_accept(net::any_io_executor(net::make_strand(Threads->NextShard())),
                             [self = shared_from_this(), l](const boost::system::error_code& ec, tcp::socket s) {
                               {
                                 std::lock_guard<std::mutex> g(self->Lock);
                                 if (!l->Open) return;
                               }
                               if (ec) {
                                 // Out of descriptors or a connection reset before it was taken: try
                                 // again shortly rather than spinning.
                                 l->Retry.expires_after(std::chrono::milliseconds(50));
                                 l->Retry.async_wait([self, l](const boost::system::error_code&) { self->Accept(l); });
                                 return;
                               }
                               self->Admit(l, std::move(s));
                               self->Accept(l);
                             });
  }

  void Admit(TListener* l, tcp::socket s) {
    DSSetAcceptedSocketOptions(uintptr_t(s.native_handle()), Limits);
    std::shared_ptr<TDSLink> link;
    try {
      link = l->Factory(std::move(s));
    } catch (const std::exception&) {
      return;  // the socket closes with it
    }
    link->FEngine = shared_from_this();
    link->FListener = l;
    link->FLastActive = TDSIoThreads::SteadyMs();
    std::shared_ptr<TDSLink> victim;
    {
      std::lock_guard<std::mutex> g(Lock);
      if (!l->Open) return;
      switch (DSRoomNeeded(Limits, Table.size(), PerAddress.Of(link->FPeerHost))) {
        case TDSRoomNeeded::None: break;
        case TDSRoomNeeded::OfAddress: victim = RoomMakerLocked(&link->FPeerHost); break;
        case TDSRoomNeeded::OfEveryone: victim = RoomMakerLocked(nullptr); break;
      }
      if (victim) RemoveLocked(*victim);
      else if (DSRoomNeeded(Limits, Table.size(), PerAddress.Of(link->FPeerHost)) != TDSRoomNeeded::None)
        return;  // refused: every connection that could make room is busy or pinned
      link->FEntry = Table.insert(Table.end(), link);
      link->FInTable = true;
      PerAddress.Add(link->FPeerHost);
    }
    if (victim) victim->CloseSoon(TDSEndReason::MadeRoom);
    net::post(link->FSocket.get_executor(), [link] { link->Start(); });
  }

  std::shared_ptr<TDSLink> RoomMakerLocked(const std::string* host) {
    std::vector<TDSRoomCandidate> candidates;
    std::vector<TDSLink*> links;
    candidates.reserve(Table.size());
    links.reserve(Table.size());
    for (auto& link : Table) {
      candidates.push_back({link->FLastActive.load(), link->FInCall, &link->FPeerHost});
      links.push_back(link.get());
    }
    size_t i = DSChooseRoomMaker(candidates, host, TDSIoThreads::SteadyMs() - Limits.MinIdleToMakeRoomMs,
                                 [&](size_t k) { return links[k]->Pinned(); });
    return i == kDSNoRoomMaker ? nullptr : links[i]->shared_from_this();
  }

  void RemoveLocked(TDSLink& link) {
    if (!link.FInTable) return;
    link.FInTable = false;
    PerAddress.Remove(link.FPeerHost);
    Table.erase(link.FEntry);  // may drop the table's reference; the caller holds another
  }

  void Remove(TDSLink& link) {
    std::shared_ptr<TDSLink> keep = link.shared_from_this();
    std::lock_guard<std::mutex> g(Lock);
    RemoveLocked(link);
    Changed.notify_all();
  }

  // Closes the listener and every connection of it (all when l is nullptr); waits until those not
  // inside a call have ended.
  void StopListeners(TListener* only) {
    std::vector<TListener*> closing;
    std::vector<std::shared_ptr<TDSLink>> links;
    {
      std::lock_guard<std::mutex> g(Lock);
      for (auto& l : Listeners)
        if ((!only || l.get() == only) && l->Open) {
          l->Open = false;
          closing.push_back(l.get());
        }
      for (auto it = Table.begin(); it != Table.end();) {
        auto next = std::next(it);
        if (!only || (*it)->FListener == only) {
          links.push_back(*it);
          RemoveLocked(**it);
        }
        it = next;
      }
    }
    for (TListener* l : closing) {
      std::promise<void> done;
      net::post(l->Acceptor.get_executor(), [l, &done] {
        boost::system::error_code ec;
        l->Acceptor.close(ec);
        l->Retry.cancel();
        done.set_value();
      });
      done.get_future().wait();
    }
    for (auto& link : links) link->CloseSoon(TDSEndReason::ServerClosed);
    std::unique_lock<std::mutex> g(Lock);
    for (auto& link : links) Changed.wait(g, [&] { return link->FEnded || link->FInCall; });
  }
};

// ---- TDSLink

TDSLink::TDSLink(TSocket socket) : FSocket(std::move(socket)) {
  boost::system::error_code ec;
  auto ep = FSocket.remote_endpoint(ec);
  if (!ec) {
    FPeerHost = ep.address().to_string();
    FPeerAddress = FPeerHost + ":" + std::to_string(ep.port());
  }
}

TDSLink::~TDSLink() = default;

const TDSLimits& TDSLink::Limits() const { return FEngine->Limits; }

void TDSLink::CloseSoon(TDSEndReason why) {
  net::post(FSocket.get_executor(), [self = shared_from_this(), why] { self->Close(why); });
}

TDSEndReason TDSLink::ReasonOf(const boost::system::error_code& ec) {
  if (ec == net::error::eof) return TDSEndReason::ClientClosed;
  return TDSEndReason::LinkLost;
}

void TDSLink::Close(TDSEndReason why) {
  if (FClosed) return;
  FClosed = true;
  FEndReason = why;
  boost::system::error_code ec;
  FSocket.shutdown(tcp::socket::shutdown_both, ec);
  FSocket.close(ec);
  if (!FEngine) return;  // never admitted
  FEngine->Remove(*this);
  Ended();
  std::lock_guard<std::mutex> g(FEngine->Lock);
  FEnded = true;
  FEngine->Changed.notify_all();
}

void TDSLink::SetDeadline(int ms) {
  if (ms <= 0) {
    FDeadline = 0;
    return;
  }
  const int64_t d = TDSIoThreads::SteadyMs() + ms;
  FDeadline = d;
  if (FEngine) FEngine->Threads->WakeBy(d);  // only when the supervisor would sleep past it
}

void TDSLink::Touch() { FLastActive = TDSIoThreads::SteadyMs(); }

TDSLink::TCallScope::TCallScope(TDSLink& link) : FLink(link) {
  {
    std::lock_guard<std::mutex> g(link.FEngine->Lock);
    if (link.FClosed || !link.FInTable) return;
    link.FInCall = true;
  }
  FEntered = true;
  FSlot.emplace();
}

TDSLink::TCallScope::~TCallScope() {
  if (!FEntered) return;
  FSlot.reset();
  std::lock_guard<std::mutex> g(FLink.FEngine->Lock);
  FLink.FInCall = false;
}

// ---- TDSConnections

TDSConnections::TDSConnections(TDSLimits limits) : FState(std::make_shared<TDSConnectionsState>(std::move(limits))) {}

TDSConnections::~TDSConnections() { Stop(); }

const TDSLimits& TDSConnections::Limits() const { return FState->Limits; }

const void* TDSConnections::Listen(uint16_t& port, const std::string& bindAddress, TDSLinkFactory factory) {
  auto l = std::make_unique<TDSConnectionsState::TListener>(FState->Threads->Io());
  try {
    auto addr = bindAddress.empty() ? net::ip::address(net::ip::address_v4::any()) : net::ip::make_address(bindAddress);
    tcp::endpoint ep(addr, port);
    l->Acceptor.open(ep.protocol());
#ifndef _WIN32
    l->Acceptor.set_option(tcp::acceptor::reuse_address(true));
#endif
    l->Acceptor.bind(ep);
    l->Acceptor.listen(net::socket_base::max_listen_connections);
    port = l->Acceptor.local_endpoint().port();
  } catch (const boost::system::system_error& e) {
    throw Exception(e.code().message());
  }
#ifndef _WIN32
  RaiseDescriptorLimit(FState->Limits.MaxConnections);
#endif
  KeepLargeBlocksApart();
  l->Factory = std::move(factory);
  TDSConnectionsState::TListener* raw = l.get();
  {
    std::lock_guard<std::mutex> g(FState->Lock);
    if (FState->Stopping) throw Exception("The connection engine has stopped");
    FState->Listeners.push_back(std::move(l));
    if (!FState->Threads->Started()) FState->StartThreads();
  }
  net::post(raw->Acceptor.get_executor(), [state = FState, raw] { state->Accept(raw); });
  return raw;
}

void TDSConnections::StopListener(const void* listener) {
  FState->StopListeners(static_cast<TDSConnectionsState::TListener*>(const_cast<void*>(listener)));
}

void TDSConnections::Stop() {
  {
    std::lock_guard<std::mutex> g(FState->Lock);
    if (FState->Stopping) return;
  }
  FState->StopListeners(nullptr);
  {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->Stopping = true;
    FState->Tasks.clear();
  }
  FState->Threads->Stop();
}

size_t TDSConnections::Schedule(std::function<int64_t()> task) {
  std::lock_guard<std::mutex> g(FState->Lock);
  FState->Tasks.push_back({TDSIoThreads::kNever, std::move(task)});
  return FState->Tasks.size() - 1;
}

void TDSConnections::RunWithin(size_t task, int64_t ms) { FState->RunWithin(task, ms); }

size_t TDSConnections::CloseClient(const std::string& clientId, TDSEndReason why) {
  if (clientId.empty()) return 0;
  std::vector<std::shared_ptr<TDSLink>> links;
  {
    std::lock_guard<std::mutex> g(FState->Lock);
    links.assign(FState->Table.begin(), FState->Table.end());
  }
  size_t closed = 0;
  for (auto& link : links)
    if (SameText(link->ClientId(), clientId)) {
      link->CloseSoon(why);
      ++closed;
    }
  return closed;
}

size_t TDSConnections::ConnectionCount(const void* listener) const {
  std::lock_guard<std::mutex> g(FState->Lock);
  if (!listener) return FState->Table.size();
  return size_t(std::count_if(FState->Table.begin(), FState->Table.end(),
                              [&](const auto& l) { return l->FListener == listener; }));
}

size_t TDSConnections::ThreadCount() const { return size_t(FState->Threads->ThreadCount()); }

}  // namespace vantrel
