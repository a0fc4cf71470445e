#include "core/shell/Tethering.h"

#include "core/base/Exceptions.h"

namespace vantrel {

std::string TetherGroupFor(const std::string& computerName) { return computerName + TetherGroupSuffix; }

TTetheringManager::TTetheringManager() = default;

void TTetheringManager::SetGroup(const std::string& group) {
  std::lock_guard<std::mutex> g(FLock);
  FGroup = group;
}

std::string TTetheringManager::Group() const {
  std::lock_guard<std::mutex> g(FLock);
  return FGroup;
}

void TTetheringManager::AddPeer(const TTetherPeer& peer) {
  std::lock_guard<std::mutex> g(FLock);
  FPeers.push_back(peer);
}

int TTetheringManager::PairedManagerCount() {
  std::lock_guard<std::mutex> g(FLock);
  return int(FPeers.size());
}

std::string TTetheringManager::PeerProfileGroup(int p) {
  std::lock_guard<std::mutex> g(FLock);
  if (p < 0 || p >= int(FPeers.size())) throw EStringListError("List index out of bounds (" + std::to_string(p) + ")");
  return FPeers[size_t(p)].ProfileGroup;
}

void TTetheringManager::UnPair(int p) {
  std::lock_guard<std::mutex> g(FLock);
  if (p < 0 || p >= int(FPeers.size())) throw EStringListError("List index out of bounds (" + std::to_string(p) + ")");
  FPeers.erase(FPeers.begin() + p);
}

}  // namespace vantrel
