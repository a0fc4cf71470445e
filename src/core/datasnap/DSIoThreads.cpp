#include "core/datasnap/DSIoThreads.h"

#include <algorithm>
#include <chrono>

namespace vantrel {

namespace net = boost::asio;

namespace {
constexpr auto kIdleThreadLife = std::chrono::seconds(10);
}  // namespace

// An I/O thread's record of the call it runs (0 = none), read by the supervisor.
struct TDSIoThreads::TSlot {
  std::atomic<int64_t> CallSince{0};
  size_t Shard = 0;
};

namespace {
thread_local std::atomic<int64_t>* tCallSince = nullptr;
thread_local TDSIoThreads* tThreads = nullptr;
}  // namespace

TDSIoThreads::TShard::TShard() : Work(net::make_work_guard(Io)) {}

TDSIoThreads::TDSIoThreads(int shards) {
  for (int i = 0; i < std::max(1, shards); ++i) FShards.push_back(std::make_unique<TShard>());
}

int64_t TDSIoThreads::SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

net::io_context& TDSIoThreads::NextShard() { return FShards[FNextShard++ % FShards.size()]->Io; }

void TDSIoThreads::Start(std::function<int64_t(int64_t now)> tick) {
  FStarted = true;
  for (size_t i = 0; i < FShards.size(); ++i) Spawn(i, true);
  FSupervisor = std::thread([self = shared_from_this(), tick = std::move(tick)] { self->Supervise(tick); });
}

void TDSIoThreads::Stop() {
  std::thread supervisor;
  {
    std::lock_guard<std::mutex> g(FLock);
    if (FStopping) return;
    FStopping = true;
    FWake.notify_all();
    supervisor = std::move(FSupervisor);
  }
  if (supervisor.joinable()) supervisor.join();
  for (auto& shard : FShards) shard->Work.reset();
}

void TDSIoThreads::WakeBy(int64_t steadyMs) {
  if (steadyMs >= FNextWake.load()) return;
  std::lock_guard<std::mutex> g(FLock);
  if (steadyMs >= FNextWake.load()) return;
  FNextWake = steadyMs;
  FWake.notify_all();
}

void TDSIoThreads::Spawn(size_t shard, bool first) {
  ++FShards[shard]->Threads;
  std::thread([self = shared_from_this(), shard, first] { self->RunIo(shard, first); }).detach();
}

int TDSIoThreads::ThreadCount() const {
  int n = 0;
  for (auto& s : FShards) n += s->Threads.load();
  return n;
}

void TDSIoThreads::RunIo(size_t shard, bool first) {
  TShard& sh = *FShards[shard];
  TSlot slot;
  slot.Shard = shard;
  tCallSince = &slot.CallSince;
  tThreads = this;
  {
    std::lock_guard<std::mutex> g(FSlotLock);
    FSlots.push_back(&slot);
  }
  for (;;) {
    // The shard's first thread never ends before the stop, so it waits for work without a timeout
    // (a timed wait wakes at least every second); an added one ends after kIdleThreadLife idle.
    size_t n = first ? sh.Io.run_one() : sh.Io.run_one_for(kIdleThreadLife);
    if (sh.Io.stopped()) {
      --sh.Threads;
      break;
    }
    if (n == 0 && !first && Retire(sh)) break;
  }
  {
    std::lock_guard<std::mutex> g(FSlotLock);
    FSlots.erase(std::find(FSlots.begin(), FSlots.end(), &slot));
  }
  tCallSince = nullptr;
  tThreads = nullptr;
}

// An idle thread beyond the one a shard needs ends.
bool TDSIoThreads::Retire(TShard& sh) {
  int t = sh.Threads.load();
  while (t > 1 + sh.Blocked.load())
    if (sh.Threads.compare_exchange_weak(t, t - 1)) return true;
  return false;
}

void TDSIoThreads::Supervise(std::function<int64_t(int64_t)> tick) {
  uint64_t callStarts = FCallStarts.load();
  std::unique_lock<std::mutex> g(FLock);
  while (!FStopping) {
    // From here until the wait, anyone who needs the supervisor earlier takes the lock (WakeBy), so
    // a deadline or a call that the look below misses still shortens the wait. A time asked for
    // that is still ahead (what cut the last wait short) stays asked for.
    const int64_t now = SteadyMs();
    const int64_t asked = FNextWake.load() > now ? FNextWake.load() : kNever;
    // A deadline set before this store is seen by the tick's scan; one set after it finds FNextWake
    // at kNever or at a time not later than itself, when the supervisor looks again.
    FNextWake = kNever;
    g.unlock();
    const bool calls = AddThreadsForBlockedCalls(now);
    int64_t wake = std::min(asked, tick ? tick(now) : kNever);
    const uint64_t starts = FCallStarts.load();
    if (calls || starts != callStarts) wake = std::min(wake, now + kSuperviseMs);  // calls come: poll
    callStarts = starts;
    g.lock();
    if (FStopping) break;
    wake = std::min(wake, FNextWake.load());
    FNextWake = wake;
    if (wake == kNever) {
      FWake.wait(g, [&] { return FStopping || FNextWake.load() != kNever; });
    } else {
      const std::chrono::steady_clock::time_point at{std::chrono::milliseconds(wake)};
      FWake.wait_until(g, at, [&] { return FStopping || FNextWake.load() < wake; });
    }
  }
}

bool TDSIoThreads::AddThreadsForBlockedCalls(int64_t now) {
  std::vector<int> blocked(FShards.size(), 0);
  bool calls = false;
  {
    std::lock_guard<std::mutex> g(FSlotLock);
    for (TSlot* s : FSlots) {
      int64_t since = s->CallSince.load();
      if (since) calls = true;
      if (since && now - since >= kSuperviseMs) ++blocked[s->Shard];
    }
  }
  for (size_t i = 0; i < FShards.size(); ++i) {
    FShards[i]->Blocked = blocked[i];
    while (FShards[i]->Threads.load() - blocked[i] < 1) Spawn(i, false);
  }
  return calls;
}

// While calls come the supervisor polls and this costs two atomic operations; the first call after
// a quiet time wakes it, so a call that blocks is still noticed within kSuperviseMs.
void TDSIoThreads::CallStarted(int64_t now) {
  FCallStarts.fetch_add(1);
  WakeBy(now + kSuperviseMs);
}

TDSIoThreads::TCallSlot::TCallSlot() {
  if (tCallSince && tCallSince->load() == 0) {
    const int64_t now = SteadyMs();
    *tCallSince = now;
    FOwns = true;
    if (tThreads) tThreads->CallStarted(now);
  }
}

TDSIoThreads::TCallSlot::~TCallSlot() {
  if (FOwns) *tCallSince = 0;
}

}  // namespace vantrel
