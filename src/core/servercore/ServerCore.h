#pragma once
// Everything the server does that needs no window of its own, wired to the platform roles: the
// approved devices, the keystroke commands, device registration, the current picture and its
// capture, the custom command list, and the remote-method hosting. The Windows program and the
// command-line server (simulated platform) are both thin shells around it.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/Clock.h"
#include "core/platform/HttpPost.h"
#include "core/platform/KeyInjector.h"
#include "core/platform/Prompts.h"
#include "core/serverbase/RunningValues.h"
#include "core/platform/SystemFacts.h"
#include "core/platform/UiDispatcher.h"
#include "core/platform/WindowSystem.h"
#include "core/capture/CurrentPicture.h"
#include "core/datasnap/DSEngine.h"
#include "core/capture/JobProgressCapture.h"
#include "core/platform/PixelCapture.h"
#include "core/keys/ApprovedDevices.h"
#include "core/keys/DeviceBook.h"
#include "core/keys/DeviceRegistration.h"
#include "core/keys/JogHoldWatchdog.h"
#include "core/keys/KeyCommands.h"
#include "core/servercore/ActivityLog.h"
#include "core/servercore/CallGate.h"
#include "core/servercore/JobEvents.h"
#include "core/shell/RemoteHosting.h"

namespace vantrel {

class TDSMethodTable;
class TPendantSite;

struct TServerRoles {
  ISystemFacts* Facts = nullptr;
  IClock* Clock = nullptr;
  IWindowSystem* Windows = nullptr;
  IKeyInjector* Keys = nullptr;
  IPixelCapture* Pixels = nullptr;
  IUiDispatcher* Ui = nullptr;
  IPrompts* Prompts = nullptr;
  TRunningValues* Running = nullptr;
  IHttpPost* Http = nullptr;  // the job events' webhook; null: none
  // Lowers the calling thread's priority one step (capture search worker); may be empty.
  std::function<void()> LowerThreadPriority;
  // Adds a line to the Diagnostics log when the window exists (LogCommand); may be empty.
  std::function<void(const std::string&)> LogCommand;
  // Runs the approval prompt on the UI thread and waits ($0406); empty: Ui->Send.
  std::function<void(std::function<void()>)> SendApproval;
  std::function<void(const std::exception&)> ApplicationException;
  std::function<void()> RequestTether;  // posts $0402
  // A remote-method client's connection or session (TCP, REST, tunnel) started (connected) or ended:
  // who, from where and why it ended. On the engine's threads, must not block (the Windows program
  // posts $0408 / $0409).
  std::function<void(bool connected, const TDSConnectionEvent& e)> ConnectionNotice;
  // The embedded monitor blocks ("XR1874W" when windows, "XR1874M" otherwise); throws when missing.
  std::function<std::vector<uint8_t>(bool windows)> MonitorBlock;
  // Text in the system's 8-bit code page (for the monitor's note file).
  std::function<std::string(const std::string&)> ToSystemCodePage;
  // This computer's IPv4 addresses, for the pendant's QR page; may be empty.
  std::function<std::vector<std::string>()> LocalAddresses;
  char PathSeparator = '\\';
  int HttpPort = 8888;
  bool AllowAnyPort = false;
};

class TServerCore {
 public:
  explicit TServerCore(TServerRoles roles);
  ~TServerCore();

  TApprovedDevices& Devices() { return FDevices; }
  TKeyCommands& Keys() { return *FKeys; }
  TDeviceRegistration& Registration() { return *FRegistration; }
  TCurrentPicture& Picture() { return FPicture; }
  TRunningValues& Running() { return *FRoles.Running; }
  // The activity log in the settings folder (start, exit, approvals, revocations, renames,
  // connections, commands, releases by the hold limit or a link's end). Its report (set by the
  // program once the Diagnostics log exists) is told once when the log cannot be written.
  TActivityLog& Activity() { return *FActivity; }
  // The job's state from the capture's looks, its events and history, and the webhook.
  TJobEvents& Jobs() { return *FJobs; }
  std::string SettingsFileName();
  // When the server started: the clock role's monotonic milliseconds and local time when the core
  // was made. UptimeMs counts from there (for a remote method or a Diagnostics line).
  int64_t StartedMs() const { return FStartedMs; }
  const TLocalTime& StartedAt() const { return FStartedAt; }
  int64_t UptimeMs() const { return FRoles.Clock->NowMs() - FStartedMs; }

  // Adds a listener of every client connection's start and end (TServerRoles::ConnectionNotice tells
  // the same): TCP connections, REST and tunnel sessions, pendant WebSockets. Listeners run on the
  // engine's threads and must not block; add them before the hosting starts.
  using TConnectionListener = std::function<void(bool connected, const TDSConnectionEvent& e)>;
  void AddConnectionListener(TConnectionListener listener);

  // The approved devices and their facts from the settings file (program load).
  void LoadApprovedDevices();

  // The approved devices for the Devices window: one row per device of section Devices, sorted by
  // name. Any thread.
  std::vector<TDeviceFacts> DeviceList();
  // Stores the operator's name for the device (empty: back to the kind the server can tell).
  // Throws EIniFileException when the settings file cannot be written.
  void RenameDevice(const std::string& id, const std::string& name);
  // Takes the device's approval away at once, in this order: it is refused (its next call, and a
  // jog press already inside the server, fail with "Device not authorised"), the jog keys held for
  // it are released, its connections, REST and tunnel sessions and pendant sockets are closed
  // (reason "revoked"; a call running on one finishes first), and its line leaves section Devices
  // last. Any thread; waits for no call.
  void RevokeDevice(const std::string& id);
  void RevokeAllDevices();
  // Runs (on any thread) when the list or a fact of DeviceList changes; the window refreshes.
  void SetDevicesChanged(std::function<void()> f);
  TDeviceBook& DeviceBook() { return *FBook; }
  // A new hosting module serving the remote methods (not started). The caller owns it; the core
  // reaches it (revocations) until it is destroyed.
  std::unique_ptr<IRemoteHosting> CreateHosting();
  // Start-up of both server programs, in this order: the running values (the hold limit among
  // them) from the settings file, then a new hosting module in `hosting` on tcpPort (default:
  // Settings "V2IP"), started. The settings are read whatever happens to the port: when the start
  // throws, the module stays in `hosting`, stopped, for the Properties dialog to start elsewhere.
  void StartUp(std::unique_ptr<IRemoteHosting>& hosting, std::optional<int> tcpPort = std::nullopt);
  // The capture of the job progress window, its looks told to Jobs(); create and destroy it on the
  // UI thread.
  std::unique_ptr<TJobProgressCapture> CreateCapture();

  // Orderly exit, in this order: BeginShutdown (the approval question closed with No and no new
  // one, key commands refused and a running sequence cut short after its current key, every held
  // key released); then the hosting is stopped and destroyed (no new call, idle connections end);
  // then WaitForCalls, at most boundMs: true when no call runs and no connection instance is left,
  // so the core can be destroyed; the device book's facts and the activity log are then written out (each at most
  // TActivityLog::ExitFlushMs). pump: see TCallGate::WaitIdle.
  void BeginShutdown();
  // The program's bound for WaitForCalls (a cut-short sequence ends within one key wait).
  static constexpr int64_t ExitCallsBoundMs = 5000;
  bool WaitForCalls(int64_t boundMs, const std::function<void()>& pump = {});
  int ActiveCalls() const { return FCalls->Active(); }

  std::string GetCustomCommands();
  void ExtractDesktopMonitor(bool windows);

 private:
  TServerRoles FRoles;
  int64_t FStartedMs = 0;
  TLocalTime FStartedAt;
  std::shared_ptr<TActivityLog> FActivity;  // first: it hears everything below until the end
  std::atomic<bool> FExitLogged{false};
  std::unique_ptr<TJobEvents> FJobs;
  TApprovedDevices FDevices;
  TCurrentPicture FPicture;
  std::unique_ptr<TDeviceBook> FBook;
  std::unique_ptr<TKeyCommands> FKeys;
  std::unique_ptr<TJogHoldWatchdog> FJogWatchdog;  // the hold limit of held jog keys
  std::unique_ptr<TDeviceRegistration> FRegistration;
  std::shared_ptr<TCallGate> FCalls = std::make_shared<TCallGate>();
  std::shared_ptr<TDSMethodTable> FTable;
  std::shared_ptr<TPendantSite> FPendant;
  struct TConnectionListeners;
  std::shared_ptr<TConnectionListeners> FListeners;
  struct THostings;
  std::shared_ptr<THostings> FHostings;  // the modules CreateHosting made that still exist
  void CloseDeviceConnections(const std::string& id);
};

}  // namespace vantrel
