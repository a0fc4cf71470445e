#pragma once
// The pendant on the HTTP port: its pages (PendantPages) and its WebSocket at /pendant/ws, where
// jog buttons are held under a lease (JogLease) and pressed with the remote methods' own key
// operations (PendantJogKeys). One instance serves the process; the HTTP service hands it the
// requests outside /datasnap/ and the WebSocket upgrades (IDSHttpExtension).
//
// Messages on the WebSocket are small JSON objects.
//   page -> server  {"jog":"PosX","id":"<device ID>"}  every 100 ms while the button is held
//                   {"stop":true}                       button up, page hidden, pointer cancelled
//                   {"watch":"job","id":"<device ID>"}  an approved device asks for the job's state
//   server -> page  {"pressed":"PosX"}   {"released":"stop"} (button up) or {"released":"lease"}
//                   {"error":"Device not authorised","refused":"PosX"}   {"error":"..."}
//                   {"job":{<the job's state>},"jobs":[<the last jobs>]}  at once after a watch
//                   (or {"refused":"job","error":"Device not authorised"}), then at each PushJob
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <vector>

#include "core/datasnap/DSEngine.h"
#include "core/datasnap/DSHttpExtension.h"
#include "core/pendant/PendantPages.h"

namespace vantrel {

class IClock;
class TDSMethodTable;
class TKeyCommands;

struct TPendantServices {
  std::shared_ptr<const TDSMethodTable> Table;          // the served class's methods
  TKeyCommands* Keys = nullptr;                         // the held-key record for releases
  IClock* Clock = nullptr;                              // the lease's time
  std::function<std::vector<std::string>()> Addresses;  // for the QR page; may be empty
  // A pendant's WebSocket opened (connected) or ended; on the engine's threads, must not block. May
  // be empty.
  std::function<void(bool connected, const TDSConnectionEvent& e)> OnConnection;
  // Whether a device ID is approved, and the job message's text; both may be empty (no job watch).
  std::function<bool(const std::string& deviceId)> IsApproved;
  std::function<std::string()> JobMessage;
};

class TPendantSocket;

class TPendantSite : public IDSHttpExtension, public std::enable_shared_from_this<TPendantSite> {
 public:
  static constexpr const char* SocketPath = "/pendant/ws";
  // How often the lease is looked at while a button is held.
  static constexpr int TickMs = 50;

  explicit TPendantSite(TPendantServices services);
  ~TPendantSite() override;

  std::optional<TDSHttpResponse> Serve(const TDSHttpRequest& request) override;
  bool WantsUpgrade(const TDSHttpRequest& request) override;
  void TakeOver(std::unique_ptr<TDSHttpUpgrade> upgrade) override;
  void CloseAll() override;
  // Closes, with reason Revoked, the sockets whose jog messages named this device ID (letter case
  // aside); their held keys are released. Any thread; does not wait.
  void CloseClient(const std::string& deviceId);
  // Sends the job message to every socket of an approved device that watches the job: always when
  // changed (an event), otherwise only when at least JobPushMs have passed since the last push.
  // Any thread; does not wait; nothing is made when no socket watches.
  static constexpr int64_t JobPushMs = 900;
  void PushJob(bool changed);

  void Forget(TPendantSocket* socket);
  void CountWatcher(int delta) { FWatchers += delta; }

 private:
  std::vector<std::shared_ptr<TPendantSocket>> OpenSockets();

  TPendantServices FServices;
  TPendantPages FPages;
  std::mutex FLock;
  // The open sockets; each is owned by its pending operations on the engine's strand, so none
  // outlives the engine's threads.
  std::map<TPendantSocket*, std::weak_ptr<TPendantSocket>> FSockets;
  std::atomic<int> FWatchers{0};     // sockets that watch the job
  int64_t FLastPushMs = -JobPushMs;  // under FLock
};

}  // namespace vantrel
