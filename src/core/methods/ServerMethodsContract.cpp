#include "core/methods/ServerMethodsContract.h"

#include "core/base/Exceptions.h"

namespace vantrel {

const char* const kServerMethodsClassName = "TdtmdlServerMethods";

namespace {
using D = TDSParamDirection;
using T = TDSParamType;

TDSMethodInfo UuidOnly(const char* name) { return {name, {{"uuid", T::Text, D::In}}}; }
TDSParamInfo Result(T t) { return {"ReturnParameter", t, D::Return}; }

std::vector<TDSMethodInfo> Build() {
  std::vector<TDSMethodInfo> m;
  for (const char* n :
       {"MouseDownNegX", "MouseDownNegY", "MouseDownNegZ", "MouseDownPosX", "MouseDownPosY", "MouseDownPosZ", "MouseUp",
        "OpenKeypad", "CloseKeypad", "PressEnter", "Escape", "PressSpaceBar"})
    m.push_back(UuidOnly(n));
  m.push_back({"ToggleKeypad", {{"uuid", T::Text, D::In}, Result(T::Boolean)}});
  for (const char* n : {"ToggleJogNext", "ToggleFixed", "ZeroXY", "ZeroZ", "JogHome", "HomeXY", "ZeroZPlate"})
    m.push_back(UuidOnly(n));
  m.push_back({"GetCustomCommands", {Result(T::Text)}});
  m.push_back({"ExecuteCustomCommand", {{"uuid", T::Text, D::In}, {"Command", T::Text, D::In}}});
  m.push_back({"GetServerVersion", {Result(T::Int32)}});
  m.push_back({"GetServerName", {Result(T::Text)}});
  m.push_back({"KeepAlive", {}});
  m.push_back(UuidOnly("RegisterDevice"));
  m.push_back({"RequestThether", {}});
  m.push_back({"ExtractDesktopMonitor", {{"Windows", T::Boolean, D::In}}});
  m.push_back({"GetJobProgress", {{"UUID", T::Text, D::In}, {"CRC", T::Text, D::InOut}, Result(T::Stream)}});
  return m;
}
}  // namespace

const std::vector<TDSMethodInfo>& ServerMethodsContract() {
  static const std::vector<TDSMethodInfo> contract = Build();
  return contract;
}

const TDSMethodInfo& ServerMethodsContractMethod(const std::string& name) {
  for (const auto& m : ServerMethodsContract())
    if (m.Name == name) return m;
  throw Exception("Unknown remote method " + name);
}

}  // namespace vantrel
