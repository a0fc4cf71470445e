#pragma once
// TdtmdlServerMethodsClient: the typed client of the 29 remote methods. Each method prepares its
// command on first use ("TdtmdlServerMethods.<Method>") and reuses it afterwards. Calls block
// until the server answers. Errors: see DSClientConnection.h (TDBXError carries the server's
// message, EIdConnClosedGracefully / EIdSocketError for the connection).
#include <memory>
#include <string>

#include "core/datasnap/DSClientConnection.h"

namespace vantrel {

class TdtmdlServerMethodsClient {
 public:
  // connection: open, and outliving this client. instanceOwner: stream results belong to the client
  // (the only mode offered; the flag is kept for the callers that pass it).
  explicit TdtmdlServerMethodsClient(TDSClientConnection& connection, bool instanceOwner = true);
  ~TdtmdlServerMethodsClient();
  TdtmdlServerMethodsClient(const TdtmdlServerMethodsClient&) = delete;
  TdtmdlServerMethodsClient& operator=(const TdtmdlServerMethodsClient&) = delete;

  void MouseDownNegX(const std::string& uuid);
  void MouseDownNegY(const std::string& uuid);
  void MouseDownNegZ(const std::string& uuid);
  void MouseDownPosX(const std::string& uuid);
  void MouseDownPosY(const std::string& uuid);
  void MouseDownPosZ(const std::string& uuid);
  void MouseUp(const std::string& uuid);
  void OpenKeypad(const std::string& uuid);
  void CloseKeypad(const std::string& uuid);
  void PressEnter(const std::string& uuid);
  void Escape(const std::string& uuid);
  void PressSpaceBar(const std::string& uuid);
  bool ToggleKeypad(const std::string& uuid);
  void ToggleJogNext(const std::string& uuid);
  void ToggleFixed(const std::string& uuid);
  void ZeroXY(const std::string& uuid);
  void ZeroZ(const std::string& uuid);
  void JogHome(const std::string& uuid);
  void HomeXY(const std::string& uuid);
  void ZeroZPlate(const std::string& uuid);
  std::string GetCustomCommands();
  void ExecuteCustomCommand(const std::string& uuid, const std::string& Command);
  int GetServerVersion();
  std::string GetServerName();
  void KeepAlive();
  void RegisterDevice(const std::string& uuid);
  void RequestThether();
  void ExtractDesktopMonitor(bool Windows);
  // CRC goes in and comes back. The stream belongs to the client: valid until the next
  // GetJobProgress call on this client or its release; nullptr when the server sent none.
  const TBytes* GetJobProgress(const std::string& UUID, std::string& CRC);

  bool InstanceOwner() const { return FInstanceOwner; }

 private:
  using TCommandField = std::unique_ptr<TDSClientCommand>;
  TDSClientCommand& Command(TCommandField& field, const char* method);
  void CallUuid(TCommandField& field, const char* method, const std::string& uuid);

  TDSClientConnection& FConnection;
  bool FInstanceOwner;
  TBytes FJobProgressStream;
  TCommandField FMouseDownNegXCommand, FMouseDownNegYCommand, FMouseDownNegZCommand, FMouseDownPosXCommand,
      FMouseDownPosYCommand, FMouseDownPosZCommand, FMouseUpCommand, FOpenKeypadCommand, FCloseKeypadCommand,
      FPressEnterCommand, FEscapeCommand, FPressSpaceBarCommand, FToggleKeypadCommand, FToggleJogNextCommand,
      FToggleFixedCommand, FZeroXYCommand, FZeroZCommand, FJogHomeCommand, FHomeXYCommand, FZeroZPlateCommand,
      FGetCustomCommandsCommand, FExecuteCustomCommandCommand, FGetServerVersionCommand, FGetServerNameCommand,
      FKeepAliveCommand, FRegisterDeviceCommand, FRequestThetherCommand, FExtractDesktopMonitorCommand,
      FGetJobProgressCommand;
};

}  // namespace vantrel
