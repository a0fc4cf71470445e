#pragma once
// The tethering endpoint of the server: a manager in a group, the list of paired managers and, at
// the same positions, the peers' profiles. The group is the computer name followed by "-VTQX-3551";
// peers find this server by it.
#include <mutex>
#include <string>

namespace vantrel {

constexpr const char* TetherGroupSuffix = "-VTQX-3551";
std::string TetherGroupFor(const std::string& computerName);

class ITetheringManager {
 public:
  virtual ~ITetheringManager() = default;
  virtual int PairedManagerCount() = 0;
  // The group of the peer profile at position p of the peers' profile list; throws when there is none.
  virtual std::string PeerProfileGroup(int p) = 0;
  // Un-pairs the paired manager at position p; throws when refused.
  virtual void UnPair(int p) = 0;
};

// The server's own tethering endpoint: its group, and the paired managers that the exit un-pairs.
// No transport pairs peers in this version, so there are none.
class TTetheringManager : public ITetheringManager {
 public:
  void SetGroup(const std::string& group);
  std::string Group() const;

  int PairedManagerCount() override { return 0; }
  std::string PeerProfileGroup(int p) override;  // throws: no peer at any position
  void UnPair(int p) override;                   // throws: no peer at any position

 private:
  mutable std::mutex FLock;
  std::string FGroup;
};

}  // namespace vantrel
