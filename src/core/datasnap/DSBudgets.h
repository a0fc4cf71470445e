#pragma once
// What clients may cost the engine, in one place: every cost that what comes from the network can
// create is bounded per request, per connection or session, per client address and for the whole
// process. Past a bound the request gets its error or the connection or session is closed, and the
// event is counted (TDSBudget::Count).
//
// The worst case each bound allows, with the defaults below:
//
// clang-format off
// | Cost                                          | Bound                                        | Worst case               |
// |-----------------------------------------------|----------------------------------------------|--------------------------|
// | a request of the TCP stream (or tunnelled)    | MaxMessageBytes, kDSMaxJsonValues, 64 levels | 1 MB + 1 MB of values    |
// | an HTTP request                               | MaxHttpBodyBytes, MaxHttpHeaderBytes         | 1 MB + 16 KB + 64 KB read|
// | replies a client has not taken (TCP, tunnel)  | MaxOutputBytes, checked before each request  | 1 MB + one reply (65 KB) |
// | all a client address holds (requests begun,   | MaxHeldBytesPerAddress                       | 32 MB                    |
// |   replies, bodies, tunnel output, the rest of |                                              |                          |
// |   streams still to fetch)                     |                                              |                          |
// | the same for all clients together             | MaxHeldBytes                                 | 128 MB                   |
// | connections (both transports)                 | MaxConnections, MaxConnectionsPerAddress     | 2,048 x 12 KB idle: 24 MB|
// | REST sessions (new and named ones together)   | MaxRestSessions, MaxRestSessionsPerAddress   | 1,000, a few KB each     |
// | tunnel sessions (besides their held bytes)    | MaxTunnelSessions, ...PerAddress             | 2,048, a few KB each     |
// | prepared commands of a TCP connection         | MaxCommandsPerConnection                     | 1,024 (their streams: held bytes) |
// | a request or reply that stops moving; an HTTP | StallTimeoutMs, HeaderTimeoutMs,             | 60 s, 10 s, 30 s         |
// |   head; an idle keep-alive connection         | HttpIdleTimeoutMs                            |                          |
// clang-format on
//
// Under every mix of clients the process holds at most about 24 + 128 + 10 MB for them besides its
// code, threads and its own data: within 256 MB.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vantrel {

struct TDSLimits {
  // One request of the TCP stream (also through the tunnel), as nginx bounds a request body.
  size_t MaxMessageBytes = 1024 * 1024;
  // Replies not yet taken by the client (of a TCP connection, a tunnel session's output): no further
  // request of the client is run past this; the connection or session is closed.
  size_t MaxOutputBytes = 1024 * 1024;
  // HTTP, as mature servers bound it: a request body (what REST and the tunnel carry is a few KB),
  // the request line, the request line and headers together, and the number of headers.
  size_t MaxHttpBodyBytes = 1024 * 1024;
  size_t MaxHttpTargetBytes = 8 * 1024;
  size_t MaxHttpHeaderBytes = 16 * 1024;
  size_t MaxHttpHeaders = 100;
  // Bytes held for clients (requests that have begun, replies and request bodies not yet taken,
  // tunnel output, the rest of streams a client may still fetch), per client address and in all.
  size_t MaxHeldBytesPerAddress = 32 * 1024 * 1024;
  size_t MaxHeldBytes = 128 * 1024 * 1024;
  // Connections of both transports together. When they are all taken, the connection that has been
  // idle longest (at least MinIdleToMakeRoomMs) and is not pinned is closed for the newcomer; when
  // there is none, the newcomer is closed.
  size_t MaxConnections = 2048;
  size_t MaxConnectionsPerAddress = 512;  // one client address; its own longest-idle one makes room
  int MinIdleToMakeRoomMs = 2000;
  size_t MaxCommandsPerConnection = 1024;  // prepared commands held by one TCP connection
  int StallTimeoutMs = 60000;              // a request (or reply) that stops moving half way is dropped
  int HeaderTimeoutMs = 10000;             // an HTTP request's headers, from its first byte
  int HttpIdleTimeoutMs = 30000;           // an idle HTTP keep-alive connection is closed
  // TCP keep-alive on every accepted socket: a peer that is gone is noticed after about
  // idle + interval x probes (where the system lets the probe count be set).
  int KeepAliveIdleMs = 2000;
  int KeepAliveIntervalMs = 1000;
  int KeepAliveProbes = 5;
  int IoThreads = 2;                       // serving sockets; more join while calls block
  int64_t RestSessionTimeoutMs = 1200000;  // REST and tunnel sessions expire after 20 minutes unused
  // REST sessions in all and of one client address, new and named ones together: when full, the
  // longest-unused session not in a call and not pinned goes (new ones first); when there is none,
  // the request is refused.
  size_t MaxRestSessions = 1000;
  size_t MaxRestSessionsPerAddress = 250;
  size_t MaxTunnelSessions = 2048;  // beyond: "Too many tunnel sessions"
  size_t MaxTunnelSessionsPerAddress = 64;
};

// Events of clients that met a bound.
enum class TDSBudgetEvent {
  RequestRefused,   // a request over its size, value or nesting bound
  OutputRefused,    // a client left too many replies untaken
  MemoryRefused,    // the bytes held for the client's address or for all clients would pass the bound
  SessionRefused,   // no REST or tunnel session could be had for it
  AllocationFailed  // memory ran out in a connection's work: that connection ended
};
constexpr size_t kDSBudgetEvents = 5;

// The bytes held for clients, per address and in all, and the counts of budget events. Thread-safe.
class TDSBudget {
 public:
  explicit TDSBudget(const TDSLimits& limits) : FLimits(limits) {}
  // Sets what one holder of host holds from held to bytes; false, and nothing changes, when growing
  // would pass the address's or the process's bound. Shrinking always succeeds.
  bool Resize(const std::string& host, size_t& held, size_t bytes);
  size_t Held() const { return FHeld.load(); }
  size_t HeldBy(const std::string& host);

  void Count(TDSBudgetEvent e) { FEvents[size_t(e)].fetch_add(1); }
  uint64_t Counted(TDSBudgetEvent e) const { return FEvents[size_t(e)].load(); }

 private:
  const TDSLimits& FLimits;
  std::mutex FLock;
  std::atomic<size_t> FHeld{0};
  std::unordered_map<std::string, size_t> FHeldBy;
  std::array<std::atomic<uint64_t>, kDSBudgetEvents> FEvents{};
};

// What one connection or session holds for its client, given back when it ends.
class TDSHeldBytes {
 public:
  TDSHeldBytes(TDSBudget& budget, std::string host) : FBudget(budget), FHost(std::move(host)) {}
  ~TDSHeldBytes() { FBudget.Resize(FHost, FBytes, 0); }
  TDSHeldBytes(const TDSHeldBytes&) = delete;
  TDSHeldBytes& operator=(const TDSHeldBytes&) = delete;
  // False, counted as MemoryRefused, when the budget has no room for it.
  bool Set(size_t bytes);
  size_t Bytes() const { return FBytes; }

 private:
  TDSBudget& FBudget;
  std::string FHost;
  size_t FBytes = 0;
};

// The address of "address:port" (TDSConnectionEvent::PeerAddress): what is bounded per client address.
std::string DSPeerHost(const std::string& peer);

}  // namespace vantrel
