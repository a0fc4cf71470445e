#include "core/datasnap/DSConnections.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "core/base/Exceptions.h"
#include "core/datasnap/DSSocketOptions.h"

namespace vantrel {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {
constexpr int kSuperviseMs = 25;  // how soon a blocking call gets another thread serving
constexpr int kDeadlineScanMs = 100;
constexpr auto kIdleThreadLife = std::chrono::seconds(10);

// An I/O thread's record of the call it runs (0 = none), read by the supervisor.
struct TSlot {
  std::atomic<int64_t> CallSince{0};
  size_t Shard = 0;
};

// One io_context with its threads: normally one, so sockets are served without handing work
// between threads; more while calls on it block.
struct TShard {
  TShard() : Work(net::make_work_guard(Io)) {}
  net::io_context Io;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> Work;
  std::atomic<int> Threads{0};
  std::atomic<int> Blocked{0};
};
thread_local TSlot* tSlot = nullptr;

#ifndef _WIN32
// A server with many clients needs more descriptors than the usual default soft limit.
void RaiseDescriptorLimit(size_t wanted) {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= wanted + 64) return;
  r.rlim_cur = std::min<rlim_t>(r.rlim_max, wanted + 64);
  setrlimit(RLIMIT_NOFILE, &r);
}
#endif
}  // namespace

int64_t TDSConnections::SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct TDSLink::TCore : std::enable_shared_from_this<TCore> {
  struct TListener {
    explicit TListener(net::io_context& io) : Acceptor(net::make_strand(io)), Retry(Acceptor.get_executor()) {}
    tcp::acceptor Acceptor;
    net::steady_timer Retry;  // after an accept failure (no descriptors left)
    TDSLinkFactory Factory;
    bool Open = true;  // guarded by Lock
  };
  struct TTask {
    int PeriodMs;
    int64_t Next;
    std::function<void()> Run;
  };

  explicit TCore(TDSLimits limits) : Limits(std::move(limits)) {
    for (int i = 0; i < std::max(1, Limits.IoThreads); ++i) Shards.push_back(std::make_unique<TShard>());
  }

  const TDSLimits Limits;
  std::vector<std::unique_ptr<TShard>> Shards;  // connections are spread over them in turn
  std::atomic<size_t> NextShard{0};
  net::io_context& Io() { return Shards.front()->Io; }  // listeners and housekeeping

  mutable std::mutex Lock;          // the table, the listeners, the stop state
  std::condition_variable Changed;  // a connection has ended (StopListeners waits for it)
  // The supervisor's sleep, cut short only by Stop: a wake-up per request would cost a thread
  // switch (under Wine, round trips through wineserver) for nothing.
  std::condition_variable Wake;
  std::list<std::shared_ptr<TDSLink>> Table;
  std::unordered_map<std::string, size_t> PerAddress;
  std::list<std::unique_ptr<TListener>> Listeners;
  std::vector<TTask> Tasks;
  bool Stopping = false;
  bool Started = false;

  std::mutex SlotLock;
  std::vector<TSlot*> Slots;
  std::thread Supervisor;

  // ---- threads

  void StartThreads() {
    Started = true;
    for (size_t i = 0; i < Shards.size(); ++i) Spawn(i);
    Supervisor = std::thread([self = shared_from_this()] { self->Supervise(); });
  }

  void Spawn(size_t shard) {
    ++Shards[shard]->Threads;
    std::thread([self = shared_from_this(), shard] { self->RunIo(shard); }).detach();
  }

  int ThreadCount() const {
    int n = 0;
    for (auto& s : Shards) n += s->Threads.load();
    return n;
  }

  void RunIo(size_t shard) {
    TShard& sh = *Shards[shard];
    TSlot slot;
    slot.Shard = shard;
    tSlot = &slot;
    {
      std::lock_guard<std::mutex> g(SlotLock);
      Slots.push_back(&slot);
    }
    for (;;) {
      size_t n = sh.Io.run_one_for(kIdleThreadLife);
      if (sh.Io.stopped()) {
        --sh.Threads;
        break;
      }
      if (n == 0 && Retire(sh)) break;
    }
    {
      std::lock_guard<std::mutex> g(SlotLock);
      Slots.erase(std::find(Slots.begin(), Slots.end(), &slot));
    }
    tSlot = nullptr;
  }

  // An idle thread beyond the one a shard needs ends.
  bool Retire(TShard& sh) {
    int t = sh.Threads.load();
    while (t > 1 + sh.Blocked.load())
      if (sh.Threads.compare_exchange_weak(t, t - 1)) return true;
    return false;
  }

  void Supervise() {
    int64_t nextScan = 0;
    std::unique_lock<std::mutex> g(Lock);
    while (!Stopping) {
      Wake.wait_for(g, std::chrono::milliseconds(kSuperviseMs));
      if (Stopping) break;
      const int64_t now = TDSConnections::SteadyMs();
      g.unlock();
      AddThreadsForBlockedCalls(now);
      std::vector<std::shared_ptr<TDSLink>> late;
      std::vector<std::function<void()>> due;
      g.lock();
      if (now >= nextScan) {
        nextScan = now + kDeadlineScanMs;
        for (auto& link : Table) {
          int64_t d = link->FDeadline.load();
          if (d && now >= d) {
            link->FDeadline = 0;
            late.push_back(link);
          }
        }
      }
      for (auto& t : Tasks)
        if (now >= t.Next) {
          t.Next = now + t.PeriodMs;
          due.push_back(t.Run);
        }
      g.unlock();
      for (auto& link : late) link->CloseSoon();
      for (auto& task : due) net::post(Io(), task);
      g.lock();
    }
  }

  void AddThreadsForBlockedCalls(int64_t now) {
    std::vector<int> blocked(Shards.size(), 0);
    {
      std::lock_guard<std::mutex> g(SlotLock);
      for (TSlot* s : Slots) {
        int64_t since = s->CallSince.load();
        if (since && now - since >= kSuperviseMs) ++blocked[s->Shard];
      }
    }
    for (size_t i = 0; i < Shards.size(); ++i) {
      Shards[i]->Blocked = blocked[i];
      while (Shards[i]->Threads.load() - blocked[i] < 1) Spawn(i);
    }
  }

  // ---- listeners and the table

  void Accept(TListener* l) {
    TShard& shard = *Shards[NextShard++ % Shards.size()];
    l->Acceptor.async_accept(net::any_io_executor(net::make_strand(shard.Io)),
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
    link->FCore = shared_from_this();
    link->FListener = l;
    link->FLastActive = TDSConnections::SteadyMs();
    std::shared_ptr<TDSLink> victim;
    {
      std::lock_guard<std::mutex> g(Lock);
      if (!l->Open) return;
      size_t& mine = PerAddress[link->FPeerHost];
      if (mine >= Limits.MaxConnectionsPerAddress) {
        victim = LongestIdleLocked(&link->FPeerHost);
        if (!victim) {
          if (mine == 0) PerAddress.erase(link->FPeerHost);
          return;  // refused: every connection of its address is busy
        }
      } else if (Table.size() >= Limits.MaxConnections) {
        victim = LongestIdleLocked(nullptr);
        if (!victim) {
          if (mine == 0) PerAddress.erase(link->FPeerHost);
          return;  // refused: every connection is busy or holds a key
        }
      }
      if (victim) RemoveLocked(*victim);
      link->FEntry = Table.insert(Table.end(), link);
      link->FInTable = true;
      ++PerAddress[link->FPeerHost];
    }
    if (victim) victim->CloseSoon();
    net::post(link->FSocket.get_executor(), [link] { link->Start(); });
  }

  // The connection idle longest (at least MinIdleToMakeRoomMs), not in a call and holding no key;
  // of one address when host is given.
  std::shared_ptr<TDSLink> LongestIdleLocked(const std::string* host) {
    const int64_t before = TDSConnections::SteadyMs() - Limits.MinIdleToMakeRoomMs;
    std::vector<std::shared_ptr<TDSLink>> idle;
    for (auto& link : Table)
      if (!link->FInCall && link->FLastActive.load() <= before && (!host || link->FPeerHost == *host))
        idle.push_back(link);
    std::stable_sort(idle.begin(), idle.end(),  // equal times: the one admitted first
                     [](const auto& a, const auto& b) { return a->FLastActive.load() < b->FLastActive.load(); });
    for (auto& link : idle)
      if (!link->HoldsKeys()) return link;
    return nullptr;
  }

  void RemoveLocked(TDSLink& link) {
    if (!link.FInTable) return;
    link.FInTable = false;
    auto it = PerAddress.find(link.FPeerHost);
    if (it != PerAddress.end() && --it->second == 0) PerAddress.erase(it);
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
    for (auto& link : links) link->CloseSoon();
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

const TDSLimits& TDSLink::Limits() const { return FCore->Limits; }

void TDSLink::CloseSoon() {
  net::post(FSocket.get_executor(), [self = shared_from_this()] { self->Close(); });
}

void TDSLink::Close() {
  if (FClosed) return;
  FClosed = true;
  boost::system::error_code ec;
  FSocket.shutdown(tcp::socket::shutdown_both, ec);
  FSocket.close(ec);
  if (!FCore) return;  // never admitted
  FCore->Remove(*this);
  Ended();
  std::lock_guard<std::mutex> g(FCore->Lock);
  FEnded = true;
  FCore->Changed.notify_all();
}

void TDSLink::SetDeadline(int ms) { FDeadline = ms > 0 ? TDSConnections::SteadyMs() + ms : 0; }

void TDSLink::Touch() { FLastActive = TDSConnections::SteadyMs(); }

TDSLink::TCallScope::TCallScope(TDSLink& link) : FLink(link) {
  {
    std::lock_guard<std::mutex> g(link.FCore->Lock);
    if (link.FClosed || !link.FInTable) return;
    link.FInCall = true;
  }
  FEntered = true;
  if (tSlot && tSlot->CallSince.load() == 0) {
    tSlot->CallSince = TDSConnections::SteadyMs();
    FOwnsSlot = true;
  }
}

TDSLink::TCallScope::~TCallScope() {
  if (!FEntered) return;
  if (FOwnsSlot) tSlot->CallSince = 0;
  std::lock_guard<std::mutex> g(FLink.FCore->Lock);
  FLink.FInCall = false;
}

// ---- TDSConnections

TDSConnections::TDSConnections(TDSLimits limits) : FCore(std::make_shared<TDSLink::TCore>(std::move(limits))) {}

TDSConnections::~TDSConnections() { Stop(); }

const TDSLimits& TDSConnections::Limits() const { return FCore->Limits; }

const void* TDSConnections::Listen(uint16_t& port, const std::string& bindAddress, TDSLinkFactory factory) {
  auto l = std::make_unique<TDSLink::TCore::TListener>(FCore->Io());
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
  RaiseDescriptorLimit(FCore->Limits.MaxConnections);
#endif
  l->Factory = std::move(factory);
  TDSLink::TCore::TListener* raw = l.get();
  {
    std::lock_guard<std::mutex> g(FCore->Lock);
    if (FCore->Stopping) throw Exception("The connection engine has stopped");
    FCore->Listeners.push_back(std::move(l));
    if (!FCore->Started) FCore->StartThreads();
  }
  net::post(raw->Acceptor.get_executor(), [core = FCore, raw] { core->Accept(raw); });
  return raw;
}

void TDSConnections::StopListener(const void* listener) {
  FCore->StopListeners(static_cast<TDSLink::TCore::TListener*>(const_cast<void*>(listener)));
}

void TDSConnections::Stop() {
  {
    std::lock_guard<std::mutex> g(FCore->Lock);
    if (FCore->Stopping) return;
  }
  FCore->StopListeners(nullptr);
  std::thread supervisor;
  {
    std::lock_guard<std::mutex> g(FCore->Lock);
    FCore->Stopping = true;
    FCore->Tasks.clear();
    FCore->Wake.notify_all();
    supervisor = std::move(FCore->Supervisor);
  }
  if (supervisor.joinable()) supervisor.join();
  // The I/O threads end once the remaining work is done (a call in progress finishes first).
  for (auto& shard : FCore->Shards) shard->Work.reset();
}

void TDSConnections::Every(int periodMs, std::function<void()> task) {
  std::lock_guard<std::mutex> g(FCore->Lock);
  FCore->Tasks.push_back({periodMs, SteadyMs() + periodMs, std::move(task)});
}

size_t TDSConnections::ConnectionCount(const void* listener) const {
  std::lock_guard<std::mutex> g(FCore->Lock);
  if (!listener) return FCore->Table.size();
  return size_t(
      std::count_if(FCore->Table.begin(), FCore->Table.end(), [&](const auto& l) { return l->FListener == listener; }));
}

size_t TDSConnections::ThreadCount() const { return size_t(FCore->ThreadCount()); }

}  // namespace vantrel
