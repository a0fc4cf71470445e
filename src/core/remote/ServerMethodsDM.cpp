#include "core/remote/ServerMethodsDM.h"

#include <atomic>

#include "core/capture/CurrentPicture.h"
#include "core/datasnap/ServerMethodsContract.h"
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

using TKeyOp = void (TKeyCommands::*)(const std::string&, uint64_t);

}  // namespace

TdtmdlServerMethods::TdtmdlServerMethods(TKeyCommands* keys) : FKeys(keys), FConnectionID(NextConnectionID++) {}

TdtmdlServerMethods::~TdtmdlServerMethods() {
  if (FKeys) FKeys->ReleaseConnectionKeys(FConnectionID);
}

std::shared_ptr<TDSMethodTable> CreateServerMethodsTable(const TServerMethodsServices& s) {
  auto table = std::make_shared<TDSMethodTable>(kServerMethodsClassName, ServerMethodsContract());
  TKeyCommands* keys = s.Keys;
  table->SetInstanceFactory([keys] { return std::make_unique<TdtmdlServerMethods>(keys); });

  // Keystroke commands: uuid in position 0, no result.
  const std::pair<const char*, TKeyOp> keyOps[] = {
      {"MouseDownNegX", &TKeyCommands::MouseDownNegX}, {"MouseDownNegY", &TKeyCommands::MouseDownNegY},
      {"MouseDownNegZ", &TKeyCommands::MouseDownNegZ}, {"MouseDownPosX", &TKeyCommands::MouseDownPosX},
      {"MouseDownPosY", &TKeyCommands::MouseDownPosY}, {"MouseDownPosZ", &TKeyCommands::MouseDownPosZ},
      {"MouseUp", &TKeyCommands::MouseUp},             {"OpenKeypad", &TKeyCommands::OpenKeypad},
      {"CloseKeypad", &TKeyCommands::CloseKeypad},     {"PressEnter", &TKeyCommands::PressEnter},
      {"Escape", &TKeyCommands::Escape},               {"PressSpaceBar", &TKeyCommands::PressSpaceBar},
      {"ToggleJogNext", &TKeyCommands::ToggleJogNext}, {"ToggleFixed", &TKeyCommands::ToggleFixed},
      {"ZeroXY", &TKeyCommands::ZeroXY},               {"ZeroZ", &TKeyCommands::ZeroZ},
      {"JogHome", &TKeyCommands::JogHome},             {"HomeXY", &TKeyCommands::HomeXY},
      {"ZeroZPlate", &TKeyCommands::ZeroZPlate},
  };
  for (const auto& [name, op] : keyOps)
    table->Bind(name, [keys, op = op](TDSMethodInstance* self, TDSParams& p) { (keys->*op)(p.Text(0), ConnectionOf(self)); });

  table->Bind("ToggleKeypad", [keys](TDSMethodInstance* self, TDSParams& p) {
    p.SetResult(TDSValue::FromBoolean(keys->ToggleKeypad(p.Text(0), ConnectionOf(self))));
  });
  table->Bind("ExecuteCustomCommand", [keys](TDSMethodInstance* self, TDSParams& p) {
    keys->ExecuteCustomCommand(p.Text(0), ConnectionOf(self), p.Text(1));
  });
  table->Bind("GetCustomCommands", [f = s.GetCustomCommands](TDSMethodInstance*, TDSParams& p) {
    p.SetResult(TDSValue::FromText(f ? f() : std::string()));
  });
  table->Bind("GetServerVersion", [](TDSMethodInstance*, TDSParams& p) { p.SetResult(TDSValue::FromInt32(1)); });
  table->Bind("GetServerName", [f = s.ComputerName](TDSMethodInstance*, TDSParams& p) {
    std::string name;
    try {
      if (f) name = f();
    } catch (...) {
      name.clear();  // an empty text when the query fails
    }
    p.SetResult(TDSValue::FromText(name));
  });
  table->Bind("KeepAlive", [log = s.LogCommand](TDSMethodInstance*, TDSParams&) {
    if (log) log("NOP");
  });
  table->Bind("RegisterDevice", [reg = s.Registration](TDSMethodInstance*, TDSParams& p) {
    reg->RegisterDevice(p.Text(0));
  });
  table->Bind("RequestThether", [f = s.RequestTether](TDSMethodInstance*, TDSParams&) {
    if (f) f();
  });
  table->Bind("ExtractDesktopMonitor", [f = s.ExtractDesktopMonitor](TDSMethodInstance*, TDSParams& p) {
    if (f) f(p.Boolean(0));
  });
  table->Bind("GetJobProgress", [devices = s.Devices, picture = s.Picture](TDSMethodInstance*, TDSParams& p) {
    devices->CheckDevice(p.Text(0));
    std::string crc = p.Text(1);
    std::vector<uint8_t> bytes = picture->CopyJobProgress(crc);
    p.SetText(1, crc);
    p.SetResult(TDSValue::FromStream(TBytes(bytes.begin(), bytes.end())));
  });
  return table;
}

}  // namespace vantrel
