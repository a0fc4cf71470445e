#pragma once
// The jog keys of one pendant connection. A press runs the remote method of the same name
// (MouseDownPosX, ...) through the method table, with an instance of the served class of the
// connection's own: the same device check, log line, swap rule and held-key record as a remote
// client. Presses run on a worker thread of the connection, because a press waits while another
// client's command runs; their result (refused or not) comes back through a callback on that
// worker. Releases go straight to the held-key record (what a remote client's lost connection
// does) and never wait. A press that completes after the lease ended is released at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/datasnap/DSPeer.h"
#include "core/pendant/JogLease.h"

namespace vantrel {

class TDSMethodTable;
class TKeyCommands;

class TPendantJogKeys : public IJogKeys {
 public:
  // error: empty when pressed, else the refusal's message ("Device not authorised").
  using TPressResult = std::function<void(uint64_t hold, TJogAxis axis, const std::string& error)>;

  // peer: the WebSocket's client, told to the connection's instance.
  TPendantJogKeys(std::shared_ptr<const TDSMethodTable> table, TKeyCommands& keys, const TDSPeer& peer,
                  TPressResult onResult);
  // Releases what the connection holds and lets a press in progress end by itself.
  ~TPendantJogKeys() override;

  void Press(TJogAxis axis, const std::string& deviceId, uint64_t hold) override;
  void Release() override;
  // A jog message counts as a call of the device for the hold limit (JogHoldSeconds), like any
  // remote call; a held button sends one every 100 ms.
  void Renew(const std::string& deviceId);

 private:
  struct TState;
  std::shared_ptr<TState> FState;
  std::thread FWorker;
};

}  // namespace vantrel
