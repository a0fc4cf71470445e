#include "core/datasnap/DSBudgets.h"

namespace vantrel {

bool TDSBudget::Resize(const std::string& host, size_t& held, size_t bytes) {
  if (bytes == held) return true;
  std::lock_guard<std::mutex> g(FLock);
  size_t& mine = FHeldBy[host];
  if (bytes > held) {
    const size_t more = bytes - held;
    if (FHeld.load() + more > FLimits.MaxHeldBytes || mine + more > FLimits.MaxHeldBytesPerAddress) {
      if (mine == 0) FHeldBy.erase(host);
      return false;
    }
    mine += more;
    FHeld += more;
  } else {
    mine -= held - bytes;
    FHeld -= held - bytes;
  }
  if (mine == 0) FHeldBy.erase(host);
  held = bytes;
  return true;
}

size_t TDSBudget::HeldBy(const std::string& host) {
  std::lock_guard<std::mutex> g(FLock);
  auto it = FHeldBy.find(host);
  return it == FHeldBy.end() ? 0 : it->second;
}

bool TDSHeldBytes::Set(size_t bytes) {
  if (FBudget.Resize(FHost, FBytes, bytes)) return true;
  FBudget.Count(TDSBudgetEvent::MemoryRefused);
  return false;
}

std::string DSPeerHost(const std::string& peer) {
  const size_t colon = peer.rfind(':');
  return colon == std::string::npos ? peer : peer.substr(0, colon);
}

}  // namespace vantrel
