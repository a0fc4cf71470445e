#pragma once
// TdtmdlServerMethods: the served class of the remote-method hosting. One instance per client
// connection or session (it carries the connection's id, so that jog keys the connection still holds
// are released when it ends, and who it serves); the methods of the list
// (core/methods/ServerMethodList.h) are bound to the server's services, and every call is first noted
// for the hold limit of held jog keys as its method declares (TKeyCommands::NoteCall); every command
// is told to the activity log.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasnap/DSMethodTable.h"

namespace vantrel {

class TKeyCommands;
class TApprovedDevices;
class TDeviceRegistration;
class TCurrentPicture;
class TDeviceBook;

struct TServerMethodsServices {
  TKeyCommands* Keys = nullptr;
  TApprovedDevices* Devices = nullptr;
  TDeviceRegistration* Registration = nullptr;
  TCurrentPicture* Picture = nullptr;
  TDeviceBook* Book = nullptr;  // told of every call naming an approved device; may be null
  std::function<std::string()> GetCustomCommands;
  std::function<std::string()> ComputerName;
  std::function<void(const std::string&)> LogCommand;
  std::function<void()> RequestTether;  // posts $0402 to the main window
  std::function<void(bool windows)> ExtractDesktopMonitor;
  std::function<std::string()> JobState;  // the answer of GetJobState (JSON)
  // Every command (a keystroke operation, RegisterDevice, RequestThether, ExtractDesktopMonitor) as
  // it starts, with error null, and again when it fails, with the error's message: the activity
  // log. On the call's worker thread; must not block. May be empty.
  std::function<void(TDSMethodInstance* self, const TDSParams& p, const char* error)> CommandNotice;
};

class TdtmdlServerMethods : public TDSMethodInstance {
 public:
  explicit TdtmdlServerMethods(TKeyCommands* keys);
  ~TdtmdlServerMethods() override;  // releases the jog keys this connection still holds
  uint64_t ConnectionID() const { return FConnectionID; }
  // Pinned while it holds a jog key: such a connection or session is never closed to make room for
  // another client.
  bool Pinned() const override;
  // The device ID the connection's calls named last (connection notices).
  std::string ClientId() const override;
  void NoteClient(const std::string& deviceId);
  // Who the connection or session serves (kind, address, user agent), as the engine told it.
  void SetPeer(const TDSPeer& peer) override;
  TDSPeer Peer() const;
  // Where the client's calls come from (address without the port) and the kind of client as far as
  // its transport and its calls tell (ClientKindOf); NoteDeviceCall first counts a call of method
  // that names a device.
  struct TSighting {
    std::string Address;
    std::string Kind;
  };
  TSighting Sighting() const;
  TSighting NoteDeviceCall(std::string_view method);

 private:
  TKeyCommands* FKeys;
  uint64_t FConnectionID;
  mutable std::mutex FClientLock;
  std::string FClientId;
  TDSPeer FPeer;
  std::string FHost;          // FPeer's address without the port
  std::string FKind;          // what ClientKindOf says now
  bool FMonitorCalls = true;  // every device call so far was one the desktop monitor makes
  bool FFetched = false;      // the client fetched the job progress
};

// The method table of the served class with every method bound to services (which must outlive
// the table).
std::shared_ptr<TDSMethodTable> CreateServerMethodsTable(const TServerMethodsServices& services);

}  // namespace vantrel
