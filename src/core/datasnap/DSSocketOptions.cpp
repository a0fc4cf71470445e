#include "core/datasnap/DSSocketOptions.h"

#include <algorithm>
#include <utility>  // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange without it

// The system's socket declarations (Winsock on Windows), as Boost.Asio includes them.
#include <boost/asio/detail/socket_types.hpp>

namespace vantrel {

namespace {
#ifdef _WIN32
using TNative = SOCKET;
// The keep-alive values of WSAIoctl(SIO_KEEPALIVE_VALS), in milliseconds.
struct TKeepAliveValues {
  u_long OnOff;
  u_long Time;
  u_long Interval;
};
constexpr DWORD kSioKeepAliveVals = 0x98000004;  // _WSAIOW(IOC_VENDOR, 4)
constexpr int kTcpKeepCnt = 16;                  // accepted by Windows 10 1703 and later
constexpr int kTcpMaxRt = 5;                     // seconds a segment may go unacknowledged
#else
using TNative = int;
int Seconds(int ms) { return std::max(1, (ms + 999) / 1000); }
#endif

void SetInt(TNative s, int level, int name, int value) {
  ::setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}
}  // namespace

void DSSetAcceptedSocketOptions(uintptr_t socket, const TDSLimits& l) {
  const TNative s = static_cast<TNative>(socket);
  SetInt(s, IPPROTO_TCP, TCP_NODELAY, 1);
  SetInt(s, SOL_SOCKET, SO_KEEPALIVE, 1);
#ifdef _WIN32
  TKeepAliveValues v{1, u_long(l.KeepAliveIdleMs), u_long(l.KeepAliveIntervalMs)};
  DWORD bytes = 0;
  ::WSAIoctl(s, kSioKeepAliveVals, &v, sizeof v, nullptr, 0, &bytes, nullptr, nullptr);
  SetInt(s, IPPROTO_TCP, kTcpKeepCnt, l.KeepAliveProbes);
  // Unanswered data (a reply to a peer that is gone) ends the connection as soon as the probes would.
  SetInt(s, IPPROTO_TCP, kTcpMaxRt, (l.KeepAliveIdleMs + l.KeepAliveIntervalMs * l.KeepAliveProbes + 999) / 1000);
#else
  // Each option where the system has it (macOS names the idle time TCP_KEEPALIVE and has no
  // TCP_USER_TIMEOUT).
#if defined(TCP_KEEPIDLE)
  SetInt(s, IPPROTO_TCP, TCP_KEEPIDLE, Seconds(l.KeepAliveIdleMs));
#elif defined(TCP_KEEPALIVE)
  SetInt(s, IPPROTO_TCP, TCP_KEEPALIVE, Seconds(l.KeepAliveIdleMs));
#endif
#ifdef TCP_KEEPINTVL
  SetInt(s, IPPROTO_TCP, TCP_KEEPINTVL, Seconds(l.KeepAliveIntervalMs));
#endif
#ifdef TCP_KEEPCNT
  SetInt(s, IPPROTO_TCP, TCP_KEEPCNT, l.KeepAliveProbes);
#endif
#ifdef TCP_USER_TIMEOUT
  // Unanswered data (a reply to a peer that is gone) ends the connection as soon as the probes would.
  SetInt(s, IPPROTO_TCP, TCP_USER_TIMEOUT, l.KeepAliveIdleMs + l.KeepAliveIntervalMs * l.KeepAliveProbes);
#endif
#endif
}

}  // namespace vantrel
