#pragma once
// The threads that serve the engine's sockets, knowing no socket. A few io_contexts (shards), each
// normally run by one thread, so a connection's work is never handed between threads. A call that
// blocks an I/O thread (marked with TCallSlot) is noticed by the supervisor, which adds a thread to
// that shard so its other connections are still served; threads beyond one per shard end when they
// have been idle. The supervisor also runs the engine's housekeeping tick.
//
// Nothing wakes while nothing happens: each shard's first thread waits for work without a timeout
// (only added threads wait with one, to end when idle), and the supervisor sleeps until the time
// the tick asks for next, polling every kSuperviseMs only while calls come. A call that starts
// while it sleeps, or a time asked for through WakeBy that is earlier than its wake-up, wakes it;
// a request never does while it polls (under Wine each wake-up costs a thread switch and round
// trips through wineserver).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace vantrel {

class TDSIoThreads : public std::enable_shared_from_this<TDSIoThreads> {
 public:
  static constexpr int kSuperviseMs = 25;  // how soon a blocking call gets another thread serving

  explicit TDSIoThreads(int shards);
  TDSIoThreads(const TDSIoThreads&) = delete;
  TDSIoThreads& operator=(const TDSIoThreads&) = delete;

  boost::asio::io_context& Io() { return FShards.front()->Io; }  // listeners and housekeeping
  boost::asio::io_context& NextShard();                          // new connections, in turn

  static constexpr int64_t kNever = INT64_MAX;
  // Starts one thread per shard and the supervisor, which runs tick(now) (steady milliseconds) at
  // the time tick returned last (kNever: not until WakeBy asks), at a WakeBy time, and every
  // kSuperviseMs while calls come. Once only.
  void Start(std::function<int64_t(int64_t now)> tick);
  // The supervisor runs the tick by this steady time at the latest. Cheap when it will anyway.
  void WakeBy(int64_t steadyMs);
  bool Started() const { return FStarted; }
  // Stops and joins the supervisor; the I/O threads end once their remaining work is done (a call in
  // progress finishes first).
  void Stop();
  int ThreadCount() const;

  // Marks a call on the current I/O thread while it lasts (nothing on other threads).
  class TCallSlot {
   public:
    TCallSlot();
    ~TCallSlot();
    TCallSlot(const TCallSlot&) = delete;
    TCallSlot& operator=(const TCallSlot&) = delete;

   private:
    bool FOwns = false;
  };

  static int64_t SteadyMs();

 private:
  struct TShard {
    TShard();
    boost::asio::io_context Io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> Work;
    std::atomic<int> Threads{0};
    std::atomic<int> Blocked{0};
  };
  struct TSlot;

  void Spawn(size_t shard, bool first);
  void RunIo(size_t shard, bool first);
  bool Retire(TShard& sh);
  void Supervise(std::function<int64_t(int64_t)> tick);
  bool AddThreadsForBlockedCalls(int64_t now);  // whether any call runs
  void CallStarted(int64_t now);

  std::vector<std::unique_ptr<TShard>> FShards;
  std::atomic<size_t> FNextShard{0};
  bool FStarted = false;
  std::mutex FLock;  // the stop state, lowering FNextWake
  // The supervisor's sleep until FNextWake, cut short by Stop and by an earlier FNextWake.
  std::condition_variable FWake;
  bool FStopping = false;
  std::atomic<int64_t> FNextWake{kNever};
  std::atomic<uint64_t> FCallStarts{0};
  std::thread FSupervisor;
  std::mutex FSlotLock;
  std::vector<TSlot*> FSlots;
};

}  // namespace vantrel
