#include "core/remote/ServerMethodsDM.h"

#include <atomic>

#include "core/base/Text.h"
#include "core/capture/CurrentPicture.h"
#include "core/methods/ServerMethodsContract.h"
#include "core/keys/ApprovedDevices.h"
#include "core/keys/DeviceRegistration.h"
#include "core/keys/KeyCommands.h"

namespace vantrel {
namespace {

std::atomic<uint64_t> NextConnectionID{1};

uint64_t ConnectionOf(TDSMethodInstance* self) {
  auto* m = dynamic_cast<TdtmdlServerMethods*>(self);
  return m ? m->ConnectionID() : 0;
}

// Binds a method so that every call is first told to the keystroke operations (the hold limit of
// held jog keys: any call renews its connection's holds, and its device's when the method's first
// parameter is the device ID).
void BindNoted(TDSMethodTable& table, TKeyCommands* keys, const char* name, TDSMethodHandler handler) {
  const TDSMethod* m = table.FindMethod(name);
  bool namesDevice = m && !m->Info.Params.empty() && SameText(m->Info.Params[0].Name, "uuid") &&
                     m->Info.Params[0].Direction == TDSParamDirection::In;
  table.Bind(name, [keys, namesDevice, handler = std::move(handler)](TDSMethodInstance* self, TDSParams& p) {
    if (keys) keys->NoteCall(ConnectionOf(self), namesDevice ? p.Text(0) : std::string());
    handler(self, p);
  });
}

}  // namespace

TdtmdlServerMethods::TdtmdlServerMethods(TKeyCommands* keys) : FKeys(keys), FConnectionID(NextConnectionID++) {}

TdtmdlServerMethods::~TdtmdlServerMethods() {
  if (FKeys) FKeys->ReleaseConnectionKeys(FConnectionID);
}

bool TdtmdlServerMethods::Pinned() const { return FKeys && FKeys->HoldsKeys(FConnectionID); }

std::shared_ptr<TDSMethodTable> CreateServerMethodsTable(const TServerMethodsServices& s) {
  auto table = std::make_shared<TDSMethodTable>(kServerMethodsClassName, ServerMethodsContract());
  TKeyCommands* keys = s.Keys;
  table->SetInstanceFactory([keys] { return std::make_unique<TdtmdlServerMethods>(keys); });
  auto bind = [&](const char* name, TDSMethodHandler h) { BindNoted(*table, keys, name, std::move(h)); };

  // Keystroke commands: uuid in position 0, no result.
  for (const TNamedKeyOperation& k : KeyOperations())
    bind(k.Name, [keys, op = k.Operation](TDSMethodInstance* self, TDSParams& p) {
      (keys->*op)(p.Text(0), ConnectionOf(self));
    });

  bind("ToggleKeypad", [keys](TDSMethodInstance* self, TDSParams& p) {
    p.SetResult(TDSValue::FromBoolean(keys->ToggleKeypad(p.Text(0), ConnectionOf(self))));
  });
  bind("ExecuteCustomCommand", [keys](TDSMethodInstance* self, TDSParams& p) {
    keys->ExecuteCustomCommand(p.Text(0), ConnectionOf(self), p.Text(1));
  });
  bind("GetCustomCommands", [f = s.GetCustomCommands](TDSMethodInstance*, TDSParams& p) {
    p.SetResult(TDSValue::FromText(f ? f() : std::string()));
  });
  bind("GetServerVersion", [](TDSMethodInstance*, TDSParams& p) { p.SetResult(TDSValue::FromInt32(1)); });
  bind("GetServerName", [f = s.ComputerName](TDSMethodInstance*, TDSParams& p) {
    std::string name;
    try {
      if (f) name = f();
    } catch (...) {
      name.clear();  // an empty text when the query fails
    }
    p.SetResult(TDSValue::FromText(name));
  });
  bind("KeepAlive", [log = s.LogCommand](TDSMethodInstance*, TDSParams&) {
    if (log) log("NOP");
  });
  bind("RegisterDevice", [reg = s.Registration](TDSMethodInstance*, TDSParams& p) { reg->RegisterDevice(p.Text(0)); });
  bind("RequestThether", [f = s.RequestTether](TDSMethodInstance*, TDSParams&) {
    if (f) f();
  });
  bind("ExtractDesktopMonitor", [f = s.ExtractDesktopMonitor](TDSMethodInstance*, TDSParams& p) {
    if (f) f(p.Boolean(0));
  });
  bind("GetJobProgress", [devices = s.Devices, picture = s.Picture](TDSMethodInstance*, TDSParams& p) {
    devices->CheckDevice(p.Text(0));
    std::string crc = p.Text(1);
    std::vector<uint8_t> bytes = picture->CopyJobProgress(crc);
    p.SetText(1, crc);
    p.SetResult(TDSValue::FromStream(TBytes(bytes.begin(), bytes.end())));
  });
  return table;
}

}  // namespace vantrel
