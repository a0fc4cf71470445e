#pragma once
// Options of every accepted socket (and of the client's connected one): no Nagle delay, and TCP keep-alive probes after
// KeepAliveIdleMs of silence, every KeepAliveIntervalMs, KeepAliveProbes times where the system
// lets the count be set (Windows: per-socket keep-alive values; the count where accepted). A peer
// that answers the probes is never cut off, however long it stays quiet.
#include <cstdint>

#include "core/datasnap/DSEngine.h"

namespace vantrel {

// socket: the system's handle. Best effort: an option the system refuses stays at its default.
void DSSetAcceptedSocketOptions(uintptr_t socket, const TDSLimits& limits);

}  // namespace vantrel
