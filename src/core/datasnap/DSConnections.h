#pragma once
// The connection engine under the TCP transport and the HTTP service: listeners, the accepted
// connections, and the threads that serve them.
//
// - Sockets are served asynchronously by a few I/O threads (TDSLimits::IoThreads; DSIoThreads.h),
//   each with an io_context of its own over which connections are spread in turn. Each connection's
//   handlers run on its own strand, one at a time, so its requests stay in order.
// - A method call runs on the I/O thread that read its request, inside TDSLink::TCallScope; a call
//   that blocks gets another thread serving that io_context (DSIoThreads.h).
// - One table of connections for both transports: when it is full, the longest-idle connection
//   that is not pinned makes room for a newcomer; one client address gets at most its share
//   (DSAdmission.h).
// - Deadlines (a request that stops arriving, an idle keep-alive connection) are checked by the
//   supervisor's tick, which wakes at the earliest one (a deadline set earlier than that wakes it);
//   every accepted socket has TCP keep-alive, so a vanished peer ends its connection.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>  // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange without it

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/datasnap/DSEngine.h"
#include "core/datasnap/DSIoThreads.h"

namespace vantrel {

class TDSConnections;
struct TDSConnectionsState;

// One accepted connection. A protocol derives from it and reads, handles and writes on Socket();
// the engine calls Start once and Ended once, both on the strand.
class TDSLink : public std::enable_shared_from_this<TDSLink> {
 public:
  using TSocket = boost::asio::ip::tcp::socket;  // its executor is the connection's strand
  explicit TDSLink(TSocket socket);
  virtual ~TDSLink();
  TDSLink(const TDSLink&) = delete;
  TDSLink& operator=(const TDSLink&) = delete;

  // Starts serving (on the strand).
  virtual void Start() = 0;
  // The connection has ended (socket closed, removed from the table): end the protocol's state.
  // EndReason() tells why.
  virtual void Ended() {}
  // See TDSMethodInstance::Pinned; asked with the engine's table locked, never during a call.
  virtual bool Pinned() const { return false; }
  // Who the connection's calls said its client is (TDSMethodInstance::ClientId); empty when unknown.
  // Any thread, also during a call.
  virtual std::string ClientId() const { return {}; }

  const std::string& PeerAddress() const { return FPeerAddress; }  // "address:port"
  // Closes the connection from any thread (posted to its strand).
  void CloseSoon(TDSEndReason why);
  // Why the connection ended (the first reason given); None while it is open. On the strand.
  TDSEndReason EndReason() const { return FEndReason; }

  // Marks a method call (or a request's handling) on the current thread: while it lasts the
  // connection is busy (never closed to make room) and the engine may add a thread if the call
  // blocks. Returns with Entered() false when the connection has been closed meanwhile.
  class TCallScope {
   public:
    explicit TCallScope(TDSLink& link);
    ~TCallScope();
    bool Entered() const { return FEntered; }

   private:
    TDSLink& FLink;
    bool FEntered = false;
    std::optional<TDSIoThreads::TCallSlot> FSlot;
  };

 protected:
  TSocket& Socket() { return FSocket; }
  const TDSLimits& Limits() const;
  // Closes the socket and ends the connection (on the strand); a no-op once closed.
  void Close(TDSEndReason why);
  // The reason a failed read or write ends the connection with: the peer's orderly close, or a
  // broken link.
  static TDSEndReason ReasonOf(const boost::system::error_code& ec);
  bool Closed() const { return FClosed; }
  // The connection is closed when it waits longer than ms from now; 0 = no deadline.
  void SetDeadline(int ms);
  // A request has been answered: the connection's idle time starts again.
  void Touch();

 private:
  friend class TDSConnections;
  friend struct TDSConnectionsState;
  TSocket FSocket;
  std::shared_ptr<TDSConnectionsState> FEngine;
  const void* FListener = nullptr;
  std::list<std::shared_ptr<TDSLink>>::iterator FEntry;
  bool FInTable = false;                         // guarded by the table lock
  bool FInCall = false;                          // guarded by the table lock
  bool FEnded = false;                           // guarded by the table lock
  std::atomic<int64_t> FLastActive{0};           // steady ms
  std::atomic<int64_t> FDeadline{0};             // steady ms, 0 = none
  bool FClosed = false;                          // on the strand
  TDSEndReason FEndReason = TDSEndReason::None;  // on the strand
  std::string FPeerAddress, FPeerHost;
};

// Makes the protocol object for an accepted socket.
using TDSLinkFactory = std::function<std::shared_ptr<TDSLink>(TDSLink::TSocket socket)>;

class TDSConnections {
 public:
  explicit TDSConnections(TDSLimits limits);
  // Ends every connection (see Stop).
  ~TDSConnections();
  TDSConnections(const TDSConnections&) = delete;
  TDSConnections& operator=(const TDSConnections&) = delete;

  const TDSLimits& Limits() const;

  // Listens on all interfaces (or bindAddress); port 0 picks a free port. Throws Exception with the
  // system's message. Returns the listener's handle and sets port to the bound port.
  const void* Listen(uint16_t& port, const std::string& bindAddress, TDSLinkFactory factory);
  // Stops one listener and ends its connections. A connection inside a call is ended when the call
  // returns; this does not wait for it.
  void StopListener(const void* listener);
  // Stops every listener and ends every connection (as StopListener).
  void Stop();

  // Housekeeping of the protocols: task runs on an I/O thread when it is due, which it is first when
  // RunWithin asks and then after the milliseconds it returns (negative: not until RunWithin asks
  // again). Returns the task's number for RunWithin.
  size_t Schedule(std::function<int64_t()> task);
  // The task runs within ms from now at the latest (an earlier time already due stays). Any thread.
  void RunWithin(size_t task, int64_t ms);

  // Closes, with reason why, every connection whose ClientId is clientId (letter case aside); returns
  // how many. A connection inside a call is closed once the call has returned; nothing more is read
  // from it. Does not wait; any thread.
  size_t CloseClient(const std::string& clientId, TDSEndReason why);

  size_t ConnectionCount(const void* listener = nullptr) const;
  size_t ThreadCount() const;  // I/O threads now

  // Monotonic milliseconds of the engine's deadlines.
  static int64_t SteadyMs();

 private:
  std::shared_ptr<TDSConnectionsState> FState;
};

}  // namespace vantrel
