#include "core/servercore/ServerCore.h"

#include <algorithm>
#include <mutex>

#include "core/base/IniFile.h"
#include "core/serverbase/SettingsSchema.h"
#include "core/serverbase/VantrelQXUtils.h"
#include "core/cds/CustomCommandsFile.h"
#include "core/remote/DesktopMonitorExtractor.h"
#include "core/remote/ServerHTTPDM.h"
#include "core/remote/ServerMethodsDM.h"
#include "core/pendant/PendantSite.h"

namespace vantrel {

// The role's notice and the listeners, shared by the hosting modules and the pendant. The role hears
// the remote-method clients (the Diagnostics log's "Connected" / "Disconnected"); the listeners hear
// the pendant's WebSockets too.
struct TServerCore::TConnectionListeners {
  std::mutex Lock;
  std::vector<TConnectionListener> List;
  TConnectionListener Role;
  void Notify(bool connected, const TDSConnectionEvent& e) {
    if (Role && e.Kind != TDSClientKind::Upgraded) Role(connected, e);
    std::vector<TConnectionListener> list;
    {
      std::lock_guard<std::mutex> g(Lock);
      list = List;
    }
    for (const auto& l : list) l(connected, e);
  }
};

// The hosting modules made by CreateHosting that still exist (the programs own them; one may be
// replaced by a port change): a revocation closes the device's connections on each.
struct TServerCore::THostings {
  std::mutex Lock;
  std::vector<TdtmdlServerHTTP*> List;
  void CloseClient(const std::string& id) {
    std::lock_guard<std::mutex> g(Lock);  // a module leaves the list before it goes
    for (TdtmdlServerHTTP* h : List) h->CloseClient(id);
  }
};

TServerCore::TServerCore(TServerRoles roles)
    : FRoles(std::move(roles)),
      FStartedMs(FRoles.Clock->NowMs()),
      FStartedAt(FRoles.Clock->LocalTime()),
      FActivity(std::make_shared<TActivityLog>(*FRoles.Clock, GetSettingsFolder(*FRoles.Facts))),
      FListeners(std::make_shared<TConnectionListeners>()),
      FHostings(std::make_shared<THostings>()) {
  FListeners->Role = FRoles.ConnectionNotice;
  std::shared_ptr<TActivityLog> activity = FActivity;
  FJobs = std::make_unique<TJobEvents>(
      TJobEventsRoles{.Clock = FRoles.Clock,
                      .Http = FRoles.Http,
                      .Running = FRoles.Running,
                      .Activity = FActivity,
                      .Log = FRoles.LogCommand,
                      .ServerName = [facts = FRoles.Facts] { return facts->ComputerName(); },
                      .HistoryPath = GetSettingsFolder(*FRoles.Facts) + TJobHistory::FileName});
  FListeners->List.push_back(
      [activity](bool connected, const TDSConnectionEvent& e) { activity->Connection(connected, e); });
  FActivity->SetIsApproved([devices = &FDevices](const std::string& id) { return devices->IsApproved(id); });
  FBook = std::make_unique<TDeviceBook>(FDevices, *FRoles.Clock, [this] { return SettingsFileName(); });
  FKeys = std::make_unique<TKeyCommands>(*FRoles.Windows, *FRoles.Keys, *FRoles.Clock, *FRoles.Running, FDevices,
                                         FRoles.LogCommand);
  FKeys->SetOnRelease([activity](const char* key, const char* reason) { activity->Released(key, reason); });
  FJogWatchdog = std::make_unique<TJogHoldWatchdog>(*FKeys);
  FRegistration = std::make_unique<TDeviceRegistration>(FDevices, *FRoles.Prompts, *FRoles.Facts);
  TDeviceRegistration* reg = FRegistration.get();
  auto send = FRoles.SendApproval;
  IUiDispatcher* ui = FRoles.Ui;
  // The question counts as a call while it is sent: the exit lets it through before the core goes.
  FRegistration->SetSendApproval([reg, send, ui, gate = FCalls] {
    std::shared_ptr<void> token = gate->Token();
    if (send) send([reg] { reg->ApprovalPrompt(); });
    else ui->Send([reg] { reg->ApprovalPrompt(); });
  });
  if (FRoles.ApplicationException) FRegistration->SetErrorHandler(FRoles.ApplicationException);
  FRegistration->SetDeviceBook(FBook.get());
  FRegistration->SetOnAnswer([activity](const std::string& id, bool approved) { activity->Answered(id, approved); });

  TServerMethodsServices s;
  s.Keys = FKeys.get();
  s.Devices = &FDevices;
  s.Registration = FRegistration.get();
  s.Picture = &FPicture;
  s.Book = FBook.get();
  s.GetCustomCommands = [this] { return GetCustomCommands(); };
  s.ComputerName = [facts = FRoles.Facts] { return facts->ComputerName(); };
  s.LogCommand = FRoles.LogCommand;
  s.RequestTether = FRoles.RequestTether;
  s.ExtractDesktopMonitor = [this](bool windows) { ExtractDesktopMonitor(windows); };
  s.JobState = [jobs = FJobs.get()] { return jobs->StateJson(); };
  s.CommandNotice = [activity](TDSMethodInstance* self, const TDSParams& p, const char* error) {
    auto* m = dynamic_cast<TdtmdlServerMethods*>(self);
    TDSPeer peer = m ? m->Peer() : TDSPeer{};
    activity->Command(p, peer.Address, m ? DSClientKindText(peer.Kind) : "", error);
  };
  FTable = CreateServerMethodsTable(s);

  // Every call and every connection's instance is counted, so the exit knows when none is left.
  std::shared_ptr<TCallGate> gate = FCalls;
  std::vector<std::string> names;
  for (const TDSMethod& m : FTable->Methods()) names.push_back(m.Info.Name);
  for (const std::string& name : names) {
    TDSMethodHandler handler = FTable->FindMethod(name)->Handler;
    FTable->Bind(name, [gate, handler](TDSMethodInstance* self, TDSParams& p) {
      std::shared_ptr<void> token = gate->Token();
      handler(self, p);
      // A call answered later counts until its answer.
      if (p.Later())
        p.Rest() = [token, rest = std::move(p.Rest())](TDSMethodInstance* self, TDSParams& p) { rest(self, p); };
    });
  }
  // The token is a base declared first, so it goes only after the instance has released the
  // connection's keys.
  struct TTokenHolder {
    std::shared_ptr<void> Token;
  };
  struct TCountedMethods : TTokenHolder, TdtmdlServerMethods {
    TCountedMethods(TKeyCommands* keys, std::shared_ptr<void> token)
        : TTokenHolder{std::move(token)}, TdtmdlServerMethods(keys) {}
  };
  TKeyCommands* keys = FKeys.get();
  FTable->SetInstanceFactory([keys, gate] { return std::make_unique<TCountedMethods>(keys, gate->Token()); });
  FPendant = std::make_shared<TPendantSite>(TPendantServices{
      .Table = FTable,
      .Keys = FKeys.get(),
      .Clock = FRoles.Clock,
      .Addresses = FRoles.LocalAddresses,
      .OnConnection = [listeners = FListeners](bool connected,
                                               const TDSConnectionEvent& e) { listeners->Notify(connected, e); },
      .IsApproved = [devices = &FDevices](const std::string& id) { return devices->IsApproved(id); },
      .JobMessage = [jobs = FJobs.get()] { return jobs->PendantMessage(); }});
  FJobs->AddListener([pendant = FPendant.get()](const TJobEvent&) { pendant->PushJob(true); });
}

TServerCore::~TServerCore() {
  FActivity->SetIsApproved({});  // the log may outlive the device list
  if (FPendant) FPendant->CloseAll();
  FJogWatchdog.reset();
  if (FKeys) FKeys->ReleaseAllKeys();
}

void TServerCore::AddConnectionListener(TConnectionListener listener) {
  std::lock_guard<std::mutex> g(FListeners->Lock);
  FListeners->List.push_back(std::move(listener));
}

void TServerCore::BeginShutdown() {
  if (!FExitLogged.exchange(true)) FActivity->Exiting();
  FRegistration->Close();
  FKeys->StopCommands();
}

bool TServerCore::WaitForCalls(int64_t boundMs, const std::function<void()>& pump) {
  bool idle = FCalls->WaitIdle(boundMs, pump);
  FKeys->ReleaseAllKeys();
  FBook->Flush(TActivityLog::ExitFlushMs);  // the facts not yet written
  FActivity->Flush(TActivityLog::ExitFlushMs);
  return idle;
}

std::string TServerCore::SettingsFileName() { return GetSettingsFileName(*FRoles.Facts); }

void TServerCore::LoadApprovedDevices() {
  FDevices.Load(SettingsFileName());
  FBook->Load();
}

std::vector<TDeviceFacts> TServerCore::DeviceList() {
  return FBook->List([keys = FKeys.get()](const std::string& id) { return keys->HoldsKeysFor(id); });
}

void TServerCore::RenameDevice(const std::string& id, const std::string& name) {
  FBook->Rename(id, name);
  FActivity->Renamed(id, name);
}

// Refused first, in memory, so no call of the device gets further from then on (a jog press
// checks again as it presses); then its keys, its connections and sessions; the settings file,
// which may wait for another program, last.
void TServerCore::RevokeDevice(const std::string& id) {
  FDevices.Remove(id);
  FActivity->Revoked(id);
  FKeys->ReleaseDeviceKeys(id);
  CloseDeviceConnections(id);
  FBook->NotifyChanged();
  FBook->Forget(id);
}

void TServerCore::RevokeAllDevices() {
  std::vector<std::string> ids = FDevices.Items();
  FDevices.RemoveAll();
  for (const std::string& id : ids) FActivity->Revoked(id);
  for (const std::string& id : ids) {
    FKeys->ReleaseDeviceKeys(id);
    CloseDeviceConnections(id);
  }
  FBook->NotifyChanged();
  FBook->ForgetAll();
}

void TServerCore::CloseDeviceConnections(const std::string& id) {
  FHostings->CloseClient(id);
  FPendant->CloseClient(id);
}

void TServerCore::SetDevicesChanged(std::function<void()> f) { FBook->SetChanged(std::move(f)); }

std::unique_ptr<IRemoteHosting> TServerCore::CreateHosting() {
  auto hosting = std::make_unique<TdtmdlServerHTTP>(
      FTable,
      [listeners = FListeners](bool connected, const TDSConnectionEvent& e) { listeners->Notify(connected, e); },
      FRoles.HttpPort);
  hosting->SetAllowAnyPort(FRoles.AllowAnyPort);
  hosting->DSServer1().SetHttpExtension(FPendant);
  hosting->DSServer1().SetHttpSite(TDSHttpSite{.Checked = true, .Names = {FRoles.Facts->ComputerName()}});
  TdtmdlServerHTTP* raw = hosting.get();
  {
    std::lock_guard<std::mutex> g(FHostings->Lock);
    FHostings->List.push_back(raw);
  }
  hosting->SetOnDestroy([hostings = FHostings, raw] {
    std::lock_guard<std::mutex> g(hostings->Lock);
    hostings->List.erase(std::remove(hostings->List.begin(), hostings->List.end(), raw), hostings->List.end());
  });
  return hosting;
}

void TServerCore::StartUp(std::unique_ptr<IRemoteHosting>& hosting, std::optional<int> tcpPort) {
  TIniFile ini(SettingsFileName());
  FRoles.Running->LoadFrom(ini);
  int port = tcpPort ? *tcpPort : ReadValue(ini, ServerIni::Port);
  FActivity->Started(port);
  hosting = CreateHosting();
  hosting->SetPort(port);
  hosting->Start();
}

std::unique_ptr<TJobProgressCapture> TServerCore::CreateCapture() {
  auto capture = std::make_unique<TJobProgressCapture>(*FRoles.Windows, *FRoles.Pixels, *FRoles.Ui, *FRoles.Running,
                                                       FPicture, FRoles.LowerThreadPriority);
  capture->SetOnLook([jobs = FJobs.get(), pendant = FPendant.get()](bool found, const std::string& crc) {
    jobs->Look(found, crc);
    // the elapsed time, at most about once a second while a job runs; nothing when idle
    const TJobState state = jobs->Snapshot().State;
    if (state == TJobState::Running || state == TJobState::Still) pendant->PushJob(false);
  });
  return capture;
}

std::string TServerCore::GetCustomCommands() { return vantrel::GetCustomCommands(*FRoles.Facts, *FRoles.Clock); }

void TServerCore::ExtractDesktopMonitor(bool windows) {
  std::vector<uint8_t> block = FRoles.MonitorBlock ? FRoles.MonitorBlock(windows) : std::vector<uint8_t>{};
  auto target = MonitorExtractTarget(windows, FRoles.Facts->DesktopFolder(), FRoles.Facts->CurrentDriveRoot(),
                                     FRoles.PathSeparator);
  auto toCodePage = FRoles.ToSystemCodePage
                        ? FRoles.ToSystemCodePage
                        : std::function<std::string(const std::string&)>([](const std::string& s) { return s; });
  vantrel::ExtractDesktopMonitor(target, block, toCodePage);
}

}  // namespace vantrel
