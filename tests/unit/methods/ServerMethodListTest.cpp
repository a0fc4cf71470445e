// The remote method set as declared once (ServerMethodList.h): the contract clients know, a handler
// for every declared method, and the device check each method declares, over real sockets.
#include <gtest/gtest.h>

#include "core/base/Exceptions.h"
#include "core/base/Text.h"
#include "core/keys/JogAxes.h"
#include "core/methods/ServerMethodList.h"
#include "core/methods/ServerMethodsContract.h"
#include "core/remote/ServerMethodsDM.h"
#include "unit/ServerFixture.h"

using namespace vantrel;
using vantrel::test::TServerFixture;

namespace {

// "Name(arg: type, var arg: type): result", as the method set's reference writes it.
std::string Signature(const TDSMethodInfo& m) {
  std::string s = m.Name + "(", result;
  for (const TDSParamInfo& p : m.Params) {
    if (p.Direction == TDSParamDirection::Return) {
      result = std::string(": ") + DSParamTypeName(p.Type);
      continue;
    }
    if (s.back() != '(') s += ", ";
    s += (p.Direction == TDSParamDirection::InOut ? "var " : "") + p.Name + ": " + DSParamTypeName(p.Type);
  }
  return s + ")" + result;
}

struct TDeclared {
  std::string Name;
  TMethodCheck Check;
  THoldRenewal Renewal;
};
const std::vector<TDeclared>& Declared() {
  static const std::vector<TDeclared> declared = {
#define VANTREL_TEST_DECLARED(Name, Params, Result, Check, Renewal, ServedBy) \
  {#Name, TMethodCheck::Check, THoldRenewal::Renewal},
      VANTREL_SERVER_METHODS(VANTREL_TEST_DECLARED)
#undef VANTREL_TEST_DECLARED
  };
  return declared;
}

}  // namespace

TEST(ServerMethodSet, ContractIsTheOneClientsKnow) {
  // Names, order, parameter names, types and directions are what a client sees in the reply to
  // prepare: none may change. "check": the device check runs first; "renews device": the call
  // renews every jog key held for the device it names, not only its own connection's; "renews
  // nothing": not even its own connection's.
  const std::vector<std::string> expected = {
      "MouseDownNegX(uuid: text) check renews device",
      "MouseDownNegY(uuid: text) check renews device",
      "MouseDownNegZ(uuid: text) check renews device",
      "MouseDownPosX(uuid: text) check renews device",
      "MouseDownPosY(uuid: text) check renews device",
      "MouseDownPosZ(uuid: text) check renews device",
      "MouseUp(uuid: text) check renews device",
      "OpenKeypad(uuid: text) check renews device",
      "CloseKeypad(uuid: text) check renews device",
      "PressEnter(uuid: text) check renews device",
      "Escape(uuid: text) check renews device",
      "PressSpaceBar(uuid: text) check renews device",
      "ToggleKeypad(uuid: text): Boolean check renews device",
      "ToggleJogNext(uuid: text) check renews device",
      "ToggleFixed(uuid: text) check renews device",
      "ZeroXY(uuid: text) check renews device",
      "ZeroZ(uuid: text) check renews device",
      "JogHome(uuid: text) check renews device",
      "HomeXY(uuid: text) check renews device",
      "ZeroZPlate(uuid: text) check renews device",
      "GetCustomCommands(): text renews connection",
      "ExecuteCustomCommand(uuid: text, Command: text) check renews device",
      "GetServerVersion(): integer renews connection",
      "GetServerName(): text renews connection",
      "KeepAlive() renews connection",
      "RegisterDevice(uuid: text) renews device",
      "RequestThether() renews connection",
      "ExtractDesktopMonitor(Windows: Boolean) renews connection",
      "GetJobProgress(UUID: text, var CRC: text): stream check renews device",
      "GetJobState(uuid: text): text check renews nothing",
  };
  ASSERT_EQ(Declared().size(), ServerMethodsContract().size());
  std::vector<std::string> got;
  for (size_t i = 0; i < Declared().size(); ++i) {
    const TDeclared& d = Declared()[i];
    got.push_back(Signature(ServerMethodsContract()[i]) + (d.Check == TMethodCheck::DeviceCheck ? " check" : "") +
                  (d.Renewal == THoldRenewal::RenewsDevice    ? " renews device"
                   : d.Renewal == THoldRenewal::RenewsNothing ? " renews nothing"
                                                              : " renews connection"));
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(ServerMethodCount, expected.size());
  EXPECT_EQ(std::string(kServerMethodsClassName), "TdtmdlServerMethods");
}

TEST(ServerMethodSet, EveryDeclaredMethodIsServed) {
  std::shared_ptr<TDSMethodTable> table = CreateServerMethodsTable(TServerMethodsServices{});
  ASSERT_EQ(table->Methods().size(), ServerMethodCount);
  for (size_t i = 0; i < ServerMethodCount; ++i) {
    const TDSMethod& m = table->Methods()[i];
    EXPECT_EQ(m.Info.Name, ServerMethodNames[i]);
    EXPECT_TRUE(m.Handler) << m.Info.Name << " has no handler";
  }
}

TEST(ServerMethodSet, DeviceCheckAndDeviceRenewalReadTheFirstParameter) {
  // Both take the caller's device ID from the first parameter: it must be one.
  ASSERT_EQ(Declared().size(), ServerMethodsContract().size());
  for (size_t i = 0; i < Declared().size(); ++i) {
    const TDeclared& d = Declared()[i];
    if (d.Check == TMethodCheck::NoDeviceCheck && d.Renewal == THoldRenewal::RenewsConnection) continue;
    const TDSMethodInfo& m = ServerMethodsContract()[i];
    ASSERT_FALSE(m.Params.empty()) << d.Name;
    EXPECT_TRUE(SameText(m.Params[0].Name, "uuid")) << d.Name;
    EXPECT_EQ(m.Params[0].Type, TDSParamType::Text) << d.Name;
    EXPECT_EQ(m.Params[0].Direction, TDSParamDirection::In) << d.Name;
  }
}

TEST(ServerMethodSet, DeclaredDeviceCheckRefusesAnUnapprovedDevice) {
  TServerFixture f;
  auto module = f.Client();
  module->dtmdlServerMethods();  // opens the connection
  size_t checked = 0;
  for (size_t k = 0; k < ServerMethodCount; ++k) {
    const TDSMethodInfo& m = ServerMethodsContract()[k];
    if (Declared()[k].Check != TMethodCheck::DeviceCheck) continue;
    ++checked;
    auto c = module->SQLConnection1().PrepareServerMethod(std::string(kServerMethodsClassName) + "." + m.Name);
    for (size_t i = 0; i < m.InputCount(); ++i) {
      if (m.Params[i].Type == TDSParamType::Boolean) c->SetBoolean(i, true);
      else c->SetText(i, i == 0 ? "5B2C0E4A-1D3F-4C6B-9A8E-7F1D2C3B4A5E" : "G0");
    }
    try {
      c->Execute();
      ADD_FAILURE() << m.Name << " answered an unapproved device";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Remote error: Device not authorised") << m.Name;
    }
  }
  EXPECT_GT(checked, 0u);
  EXPECT_TRUE(f.Keyboard.Events().empty());
  EXPECT_TRUE(f.Log.empty());
}

TEST(ServerMethodSet, EveryJogAxisHasItsPressMethod) {
  // The pendant presses an axis through the method the axis table names.
  std::shared_ptr<TDSMethodTable> table = CreateServerMethodsTable(TServerMethodsServices{});
  for (const TJogAxisInfo& a : JogAxes) {
    const TDSMethod* m = table->FindMethod(a.MethodName);
    ASSERT_NE(m, nullptr) << a.MethodName;
    EXPECT_EQ(m->Info.Name, std::string("MouseDown") + a.Name);
  }
}
