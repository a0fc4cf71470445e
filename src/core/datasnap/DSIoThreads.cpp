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

void TDSIoThreads::Start(std::function<void(int64_t now)> tick) {
  FStarted = true;
  for (size_t i = 0; i < FShards.size(); ++i) Spawn(i);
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

void TDSIoThreads::Spawn(size_t shard) {
  ++FShards[shard]->Threads;
  std::thread([self = shared_from_this(), shard] { self->RunIo(shard); }).detach();
}

int TDSIoThreads::ThreadCount() const {
  int n = 0;
  for (auto& s : FShards) n += s->Threads.load();
  return n;
}

void TDSIoThreads::RunIo(size_t shard) {
  TShard& sh = *FShards[shard];
  TSlot slot;
  slot.Shard = shard;
  tCallSince = &slot.CallSince;
  {
    std::lock_guard<std::mutex> g(FSlotLock);
    FSlots.push_back(&slot);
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
    std::lock_guard<std::mutex> g(FSlotLock);
    FSlots.erase(std::find(FSlots.begin(), FSlots.end(), &slot));
  }
  tCallSince = nullptr;
}

// An idle thread beyond the one a shard needs ends.
bool TDSIoThreads::Retire(TShard& sh) {
  int t = sh.Threads.load();
  while (t > 1 + sh.Blocked.load())
    if (sh.Threads.compare_exchange_weak(t, t - 1)) return true;
  return false;
}

void TDSIoThreads::Supervise(std::function<void(int64_t)> tick) {
  std::unique_lock<std::mutex> g(FLock);
  while (!FStopping) {
    FWake.wait_for(g, std::chrono::milliseconds(kSuperviseMs));
    if (FStopping) break;
    const int64_t now = SteadyMs();
    g.unlock();
    AddThreadsForBlockedCalls(now);
    if (tick) tick(now);
    g.lock();
  }
}

void TDSIoThreads::AddThreadsForBlockedCalls(int64_t now) {
  std::vector<int> blocked(FShards.size(), 0);
  {
    std::lock_guard<std::mutex> g(FSlotLock);
    for (TSlot* s : FSlots) {
      int64_t since = s->CallSince.load();
      if (since && now - since >= kSuperviseMs) ++blocked[s->Shard];
    }
  }
  for (size_t i = 0; i < FShards.size(); ++i) {
    FShards[i]->Blocked = blocked[i];
    while (FShards[i]->Threads.load() - blocked[i] < 1) Spawn(i);
  }
}

TDSIoThreads::TCallSlot::TCallSlot() {
  if (tCallSince && tCallSince->load() == 0) {
    *tCallSince = SteadyMs();
    FOwns = true;
  }
}

TDSIoThreads::TCallSlot::~TCallSlot() {
  if (FOwns) *tCallSince = 0;
}

}  // namespace vantrel
