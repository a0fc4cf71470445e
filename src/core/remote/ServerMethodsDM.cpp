#include "core/remote/ServerMethodsDM.h"

#include <atomic>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/capture/CurrentPicture.h"
#include "core/methods/ServerMethodList.h"
#include "core/methods/ServerMethodsContract.h"
#include "core/remote/ClientKind.h"
#include "core/keys/ApprovedDevices.h"
#include "core/keys/DeviceBook.h"
#include "core/keys/DeviceRegistration.h"
#include "core/keys/KeyCommands.h"

namespace vantrel {
namespace {

std::atomic<uint64_t> NextConnectionID{1};

uint64_t ConnectionOf(TDSMethodInstance* self) {
  auto* m = dynamic_cast<TdtmdlServerMethods*>(self);
  return m ? m->ConnectionID() : 0;
}

// A method served by a keystroke operation: the operation gets the device ID, the connection and
// the method's other parameters (text), and its result (if any) becomes the method's.
template <class R, class... TRest>
TDSMethodHandler ServeByKeys(TKeyCommands* keys, R (TKeyCommands::*op)(const std::string&, uint64_t, TRest...)) {
  return [keys, op](TDSMethodInstance* self, TDSParams& p) {
    auto call = [&]<size_t... I>(std::index_sequence<I...>) {
      return (keys->*op)(p.Text(0), ConnectionOf(self), p.Text(1 + I)...);
    };
    if constexpr (std::is_same_v<R, bool>)
      p.SetResult(TDSValue::FromBoolean(call(std::index_sequence_for<TRest...>{})));
    else call(std::index_sequence_for<TRest...>{});
  };
}

// The handlers of the methods served by the server's services (ServedBy Services in the list).
TDSMethodHandler ServeGetCustomCommands(const TServerMethodsServices& s) {
  return [f = s.GetCustomCommands](TDSMethodInstance*, TDSParams& p) {
    p.SetResult(TDSValue::FromText(f ? f() : std::string()));
  };
}
TDSMethodHandler ServeGetServerVersion(const TServerMethodsServices&) {
  return [](TDSMethodInstance*, TDSParams& p) { p.SetResult(TDSValue::FromInt32(1)); };
}
TDSMethodHandler ServeGetServerName(const TServerMethodsServices& s) {
  return [f = s.ComputerName](TDSMethodInstance*, TDSParams& p) {
    std::string name;
    try {
      if (f) name = f();
    } catch (...) {
      name.clear();  // an empty text when the query fails
    }
    p.SetResult(TDSValue::FromText(name));
  };
}
TDSMethodHandler ServeKeepAlive(const TServerMethodsServices& s) {
  return [log = s.LogCommand](TDSMethodInstance*, TDSParams&) {
    if (log) log("NOP");
  };
}
TDSMethodHandler ServeRegisterDevice(const TServerMethodsServices& s) {
  return [reg = s.Registration](TDSMethodInstance* self, TDSParams& p) {
    TdtmdlServerMethods::TSighting from;
    if (auto* m = dynamic_cast<TdtmdlServerMethods*>(self)) from = m->Sighting();
    // The call waits for the operator's answer without holding the connection's thread.
    auto later = std::make_shared<TDSLater>();
    reg->RegisterDevice(p.Text(0), from.Address, from.Kind, [later](std::exception_ptr e) { later->Finish(e); });
    p.Defer(later);
  };
}
TDSMethodHandler ServeRequestThether(const TServerMethodsServices& s) {
  return [f = s.RequestTether](TDSMethodInstance*, TDSParams&) {
    if (f) f();
  };
}
TDSMethodHandler ServeExtractDesktopMonitor(const TServerMethodsServices& s) {
  return [f = s.ExtractDesktopMonitor](TDSMethodInstance*, TDSParams& p) {
    if (f) f(p.Boolean(0));
  };
}
TDSMethodHandler ServeGetJobProgress(const TServerMethodsServices& s) {
  return [picture = s.Picture](TDSMethodInstance*, TDSParams& p) {
    std::string crc = p.Text(1);
    std::vector<uint8_t> bytes = picture->CopyJobProgress(crc);
    p.SetText(1, crc);
    p.SetResult(TDSValue::FromStream(TBytes(bytes.begin(), bytes.end())));
  };
}
TDSMethodHandler ServeGetJobState(const TServerMethodsServices& s) {
  return [f = s.JobState](TDSMethodInstance*, TDSParams& p) {
    p.SetResult(TDSValue::FromText(f ? f() : std::string(R"({"state":"none"})")));
  };
}

// The methods served by the services that act rather than answer: with every keystroke operation,
// the commands told to CommandNotice.
constexpr bool IsServiceCommand(std::string_view name) {
  return name == "RegisterDevice" || name == "RequestThether" || name == "ExtractDesktopMonitor";
}

// Binds a method so that every call is first told to the keystroke operations for the hold limit
// of held jog keys (the method's declared renewal: its connection's holds, and with RenewsDevice
// those of the device ID in its first parameter too, which the connection then names), then runs the device check when
// the method declares one and its handler does not run it itself (the keystroke operations do, under their command
// lock). A command is told to CommandNotice as it starts and when it fails. A call that names a device
// notes it in the device book (address and kind of client).
void Bind(TDSMethodTable& table, const TServerMethodsServices& s, const char* name, THoldRenewal renewal,
          const TApprovedDevices* check, bool command, TDSMethodHandler handler) {
  auto notice = command ? s.CommandNotice : nullptr;
  table.Bind(name, [keys = s.Keys, book = s.Book, name, renewal, check, notice, handler = std::move(handler)](
                       TDSMethodInstance* self, TDSParams& p) {
    if (keys && renewal != THoldRenewal::RenewsNothing)
      keys->NoteCall(ConnectionOf(self), renewal == THoldRenewal::RenewsDevice ? p.Text(0) : std::string());
    if (auto* m = dynamic_cast<TdtmdlServerMethods*>(self);
        m && renewal == THoldRenewal::RenewsDevice && !p.Text(0).empty()) {
      const std::string device = p.Text(0);
      m->NoteClient(device);  // who the connection's notices name
      if (book) {             // the device's facts (approved devices only; never waits for the file)
        const TdtmdlServerMethods::TSighting seen = m->NoteDeviceCall(name);
        book->NoteSeen(device, seen.Address, seen.Kind);
      }
    }
    if (notice) notice(self, p, nullptr);
    auto failed = [notice](TDSMethodInstance* self, TDSParams& p, const std::exception& e) {
      if (notice) notice(self, p, e.what());
    };
    try {
      if (check) check->CheckDevice(p.Text(0));
      handler(self, p);
    } catch (const std::exception& e) {
      failed(self, p, e);
      throw;
    }
    if (p.Later())  // a call answered later fails, if it does, when its wait is over
      p.Rest() = [failed, rest = std::move(p.Rest())](TDSMethodInstance* self, TDSParams& p) {
        try {
          rest(self, p);
        } catch (const std::exception& e) {
          failed(self, p, e);
          throw;
        }
      };
  });
}

}  // namespace

TdtmdlServerMethods::TdtmdlServerMethods(TKeyCommands* keys) : FKeys(keys), FConnectionID(NextConnectionID++) {}

TdtmdlServerMethods::~TdtmdlServerMethods() {
  if (FKeys) FKeys->EndConnectionKeys(FConnectionID);
}

std::string TdtmdlServerMethods::ClientId() const {
  std::lock_guard<std::mutex> g(FClientLock);
  return FClientId;
}

void TdtmdlServerMethods::NoteClient(const std::string& deviceId) {
  std::lock_guard<std::mutex> g(FClientLock);
  FClientId = deviceId;
}

void TdtmdlServerMethods::SetPeer(const TDSPeer& peer) {
  std::lock_guard<std::mutex> g(FClientLock);
  FPeer = peer;
  FHost = PeerHost(peer.Address);
  FKind = ClientKindOf(peer, false);
}

TdtmdlServerMethods::TSighting TdtmdlServerMethods::Sighting() const {
  std::lock_guard<std::mutex> g(FClientLock);
  return {FHost, FKind};
}

TdtmdlServerMethods::TSighting TdtmdlServerMethods::NoteDeviceCall(std::string_view method) {
  std::lock_guard<std::mutex> g(FClientLock);
  const bool monitor = FMonitorCalls && IsDesktopMonitorCall(method);
  const bool fetched = FFetched || method == "GetJobProgress";
  if (monitor != FMonitorCalls || fetched != FFetched) {
    FMonitorCalls = monitor;
    FFetched = fetched;
    FKind = ClientKindOf(FPeer, FMonitorCalls && FFetched);
  }
  return {FHost, FKind};
}

TDSPeer TdtmdlServerMethods::Peer() const {
  std::lock_guard<std::mutex> g(FClientLock);
  return FPeer;
}

bool TdtmdlServerMethods::Pinned() const { return FKeys && FKeys->HoldsKeys(FConnectionID); }

std::shared_ptr<TDSMethodTable> CreateServerMethodsTable(const TServerMethodsServices& s) {
  auto table = std::make_shared<TDSMethodTable>(kServerMethodsClassName, ServerMethodsContract());
  TKeyCommands* keys = s.Keys;
  table->SetInstanceFactory([keys] { return std::make_unique<TdtmdlServerMethods>(keys); });
#define VANTREL_SERVE_Keys(Name) ServeByKeys(keys, &TKeyCommands::Name)
#define VANTREL_SERVE_Services(Name) Serve##Name(s)
#define VANTREL_CHECK_Keys(Check) nullptr
#define VANTREL_CHECK_Services(Check) (TMethodCheck::Check == TMethodCheck::DeviceCheck ? s.Devices : nullptr)
#define VANTREL_COMMAND_Keys(Name) true
#define VANTREL_COMMAND_Services(Name) IsServiceCommand(#Name)
#define VANTREL_BIND(Name, Params, Result, Check, Renewal, ServedBy)                                               \
  Bind(*table, s, #Name, THoldRenewal::Renewal, VANTREL_CHECK_##ServedBy(Check), VANTREL_COMMAND_##ServedBy(Name), \
       VANTREL_SERVE_##ServedBy(Name));
  VANTREL_SERVER_METHODS(VANTREL_BIND)
#undef VANTREL_BIND
#undef VANTREL_COMMAND_Services
#undef VANTREL_COMMAND_Keys
#undef VANTREL_CHECK_Services
#undef VANTREL_CHECK_Keys
#undef VANTREL_SERVE_Services
#undef VANTREL_SERVE_Keys
  return table;
}

}  // namespace vantrel
