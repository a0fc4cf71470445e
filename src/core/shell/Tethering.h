#pragma once
// The tethering endpoint of the server: a manager with an app profile in a group, the list of paired
// managers and, at the same positions, the peers' profiles. The group is the computer name followed
// by "-VTQX-3551"; peers find this server by it.
#include <mutex>
#include <string>
#include <vector>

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

struct TTetherPeer {
  std::string ManagerText;
  std::string ProfileGroup;
};

// The server's own small tethering layer: no discovery protocol on the wire; peers are recorded
// by whatever transport pairs them (none in this version), and un-paired at exit.
class TTetheringManager : public ITetheringManager {
 public:
  TTetheringManager();
  const std::string& ManagerText() const { return FManagerText; }          // "VantrelThetherManager"
  const std::string& ProfileText() const { return FProfileText; }          // "VantrelAppProfile"
  const std::string& AllowedAdapters() const { return FAllowedAdapters; }  // "Network"
  void SetGroup(const std::string& group);
  std::string Group() const;

  void AddPeer(const TTetherPeer& peer);
  int PairedManagerCount() override;
  std::string PeerProfileGroup(int p) override;
  void UnPair(int p) override;

 private:
  std::string FManagerText = "VantrelThetherManager";
  std::string FProfileText = "VantrelAppProfile";
  std::string FAllowedAdapters = "Network";
  mutable std::mutex FLock;
  std::string FGroup;
  std::vector<TTetherPeer> FPeers;
};

}  // namespace vantrel
