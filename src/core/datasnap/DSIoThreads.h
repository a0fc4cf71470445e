#pragma once
// The threads that serve the engine's sockets, knowing no socket. A few io_contexts (shards), each
// normally run by one thread, so a connection's work is never handed between threads. A call that
// blocks an I/O thread (marked with TCallSlot) is noticed by the supervisor, which adds a thread to
// that shard so its other connections are still served; threads beyond one per shard end when they
// have been idle. The supervisor also runs the engine's housekeeping tick.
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

  // Starts one thread per shard and the supervisor, which runs tick(now) about every kSuperviseMs
  // (steady milliseconds). Once only.
  void Start(std::function<void(int64_t now)> tick);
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

  void Spawn(size_t shard);
  void RunIo(size_t shard);
  bool Retire(TShard& sh);
  void Supervise(std::function<void(int64_t)> tick);
  void AddThreadsForBlockedCalls(int64_t now);

  std::vector<std::unique_ptr<TShard>> FShards;
  std::atomic<size_t> FNextShard{0};
  bool FStarted = false;
  std::mutex FLock;  // the stop state
  // The supervisor's sleep, cut short only by Stop: a wake-up per request would cost a thread
  // switch (under Wine, round trips through wineserver) for nothing.
  std::condition_variable FWake;
  bool FStopping = false;
  std::thread FSupervisor;
  std::mutex FSlotLock;
  std::vector<TSlot*> FSlots;
};

}  // namespace vantrel
