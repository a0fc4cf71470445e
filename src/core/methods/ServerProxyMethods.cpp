#include "core/methods/ServerProxyMethods.h"

#include "core/methods/ServerMethodsContract.h"

namespace vantrel {

TdtmdlServerMethodsClient::TdtmdlServerMethodsClient(TDSClientConnection& connection, bool instanceOwner)
    : FConnection(connection), FInstanceOwner(instanceOwner) {}

TdtmdlServerMethodsClient::~TdtmdlServerMethodsClient() = default;

TDSClientCommand& TdtmdlServerMethodsClient::Command(TCommandField& field, const char* method) {
  if (!field) field = FConnection.PrepareServerMethod(std::string(kServerMethodsClassName) + "." + method);
  return *field;
}

void TdtmdlServerMethodsClient::CallUuid(TCommandField& field, const char* method, const std::string& uuid) {
  TDSClientCommand& c = Command(field, method);
  c.SetText(0, uuid);
  c.Execute();
}

#define VANTREL_UUID_METHOD(Name) \
  void TdtmdlServerMethodsClient::Name(const std::string& uuid) { CallUuid(F##Name##Command, #Name, uuid); }
VANTREL_UUID_METHOD(MouseDownNegX)
VANTREL_UUID_METHOD(MouseDownNegY)
VANTREL_UUID_METHOD(MouseDownNegZ)
VANTREL_UUID_METHOD(MouseDownPosX)
VANTREL_UUID_METHOD(MouseDownPosY)
VANTREL_UUID_METHOD(MouseDownPosZ)
VANTREL_UUID_METHOD(MouseUp)
VANTREL_UUID_METHOD(OpenKeypad)
VANTREL_UUID_METHOD(CloseKeypad)
VANTREL_UUID_METHOD(PressEnter)
VANTREL_UUID_METHOD(Escape)
VANTREL_UUID_METHOD(PressSpaceBar)
VANTREL_UUID_METHOD(ToggleJogNext)
VANTREL_UUID_METHOD(ToggleFixed)
VANTREL_UUID_METHOD(ZeroXY)
VANTREL_UUID_METHOD(ZeroZ)
VANTREL_UUID_METHOD(JogHome)
VANTREL_UUID_METHOD(HomeXY)
VANTREL_UUID_METHOD(ZeroZPlate)
VANTREL_UUID_METHOD(RegisterDevice)
#undef VANTREL_UUID_METHOD

bool TdtmdlServerMethodsClient::ToggleKeypad(const std::string& uuid) {
  CallUuid(FToggleKeypadCommand, "ToggleKeypad", uuid);
  return FToggleKeypadCommand->Value(1).AsBoolean();
}

std::string TdtmdlServerMethodsClient::GetCustomCommands() {
  TDSClientCommand& c = Command(FGetCustomCommandsCommand, "GetCustomCommands");
  c.Execute();
  return c.Value(0).AsText();
}

void TdtmdlServerMethodsClient::ExecuteCustomCommand(const std::string& uuid, const std::string& Command_) {
  TDSClientCommand& c = Command(FExecuteCustomCommandCommand, "ExecuteCustomCommand");
  c.SetText(0, uuid);
  c.SetText(1, Command_);
  c.Execute();
}

int TdtmdlServerMethodsClient::GetServerVersion() {
  TDSClientCommand& c = Command(FGetServerVersionCommand, "GetServerVersion");
  c.Execute();
  return c.Value(0).AsInt32();
}

std::string TdtmdlServerMethodsClient::GetServerName() {
  TDSClientCommand& c = Command(FGetServerNameCommand, "GetServerName");
  c.Execute();
  return c.Value(0).AsText();
}

void TdtmdlServerMethodsClient::KeepAlive() { Command(FKeepAliveCommand, "KeepAlive").Execute(); }

void TdtmdlServerMethodsClient::RequestThether() { Command(FRequestThetherCommand, "RequestThether").Execute(); }

void TdtmdlServerMethodsClient::ExtractDesktopMonitor(bool Windows) {
  TDSClientCommand& c = Command(FExtractDesktopMonitorCommand, "ExtractDesktopMonitor");
  c.SetBoolean(0, Windows);
  c.Execute();
}

const TBytes* TdtmdlServerMethodsClient::GetJobProgress(const std::string& UUID, std::string& CRC) {
  TDSClientCommand& c = Command(FGetJobProgressCommand, "GetJobProgress");
  FJobProgressStream.clear();
  c.SetText(0, UUID);
  c.SetText(1, CRC);
  c.Execute();
  CRC = c.Value(1).AsText();
  if (c.Value(2).IsNull()) return nullptr;
  FJobProgressStream = c.Value(2).AsStream();
  return &FJobProgressStream;
}

}  // namespace vantrel
