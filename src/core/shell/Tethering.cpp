#include "core/shell/Tethering.h"

#include "core/base/Exceptions.h"

namespace vantrel {

std::string TetherGroupFor(const std::string& computerName) { return computerName + TetherGroupSuffix; }

void TTetheringManager::SetGroup(const std::string& group) {
  std::lock_guard<std::mutex> g(FLock);
  FGroup = group;
}

std::string TTetheringManager::Group() const {
  std::lock_guard<std::mutex> g(FLock);
  return FGroup;
}

namespace {
[[noreturn]] void NoPeerAt(int p) { throw EStringListError("List index out of bounds (" + std::to_string(p) + ")"); }
}  // namespace

std::string TTetheringManager::PeerProfileGroup(int p) { NoPeerAt(p); }

void TTetheringManager::UnPair(int p) { NoPeerAt(p); }

}  // namespace vantrel
