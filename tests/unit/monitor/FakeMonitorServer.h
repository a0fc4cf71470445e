#pragma once
// An in-process stand-in for the server as the monitor sees it: modules made by Factory() reach it
// when their host and port match the server's address. It keeps one picture with its checksum, the
// approved device IDs, counts the picture bytes it sends and can hold GetJobProgress calls until
// released. Thread-safe.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/base/Exceptions.h"
#include "core/datasnap/DSErrors.h"
#include "core/monitor/MonitorConnection.h"

namespace vantrel::test {

VANTREL_EXCEPTION_CLASS(EFakeRemoteError, Exception)
// A refused connection, named as the real client names it.
class EFakeSocketError : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EIdSocketError"; }
};

class TFakeMonitorServer : public std::enable_shared_from_this<TFakeMonitorServer> {
 public:
  struct TCall {
    std::string Method, Host, Uuid, Crc;
    int Port = 0;
  };

  static std::shared_ptr<TFakeMonitorServer> Make(std::string host = "10.0.0.5", int port = 330) {
    auto s = std::shared_ptr<TFakeMonitorServer>(new TFakeMonitorServer);
    s->FHost = std::move(host);
    s->FPort = port;
    return s;
  }

  void MoveTo(const std::string& host, int port) {
    std::lock_guard<std::mutex> g(FLock);
    FHost = host;
    FPort = port;
  }
  void SetPicture(std::vector<uint8_t> bytes, std::string crc) {
    std::lock_guard<std::mutex> g(FLock);
    FPicture = std::move(bytes);
    FCRC = std::move(crc);
  }
  void Approve(const std::string& id) {
    std::lock_guard<std::mutex> g(FLock);
    FApproved.insert(id);
  }
  void Revoke(const std::string& id) {
    std::lock_guard<std::mutex> g(FLock);
    FApproved.erase(id);
  }
  // RegisterDevice approves the ID when true, fails with "Not approved" otherwise.
  void SetOperatorApproves(bool yes) { FOperatorApproves = yes; }
  void SetName(std::string name, bool fails = false) {
    std::lock_guard<std::mutex> g(FLock);
    FName = std::move(name);
    FNameFails = fails;
  }
  // Holds every GetJobProgress call until Release.
  void Hold() {
    std::lock_guard<std::mutex> g(FLock);
    FHeld = true;
  }
  // Holds every RegisterDevice call until Release (the operator has not answered yet).
  void HoldRegistrations() {
    std::lock_guard<std::mutex> g(FLock);
    FHeldRegistrations = true;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> g(FLock);
      FHeld = FHeldRegistrations = false;
    }
    FWake.notify_all();
  }
  // A server that accepts connections and never answers (its process stopped): every wait of a
  // module ends as the real client's does when its answer time-out runs out, at once (the time a
  // real client would wait is the module's time-out, which Timeouts() records).
  void SetSilent(bool silent) { FSilent = silent; }
  bool Silent() const { return FSilent; }
  // The answer time-outs (open, call) each module was given, in order.
  std::vector<std::pair<int, int>> Timeouts() const {
    std::lock_guard<std::mutex> g(FLock);
    return FTimeouts;
  }
  // Calls currently held.
  int Waiting() const {
    std::lock_guard<std::mutex> g(FLock);
    return FWaiting;
  }

  std::vector<TCall> Calls() const {
    std::lock_guard<std::mutex> g(FLock);
    return FCalls;
  }
  int64_t BytesSent() const { return FBytesSent; }
  int LiveModules() const { return FLiveModules; }
  int Opens() const { return FOpens; }

  TMonitorConnectionFactory Factory();

  // The server's side of the calls (also served over real sockets by TLoopbackMonitorServer).
  void Connect(const std::string& host, int port) {
    std::lock_guard<std::mutex> g(FLock);
    if (host != FHost || port != FPort) throw EFakeSocketError("Socket Error # 10061\r\nConnection refused.");
    ++FOpens;
  }
  std::vector<uint8_t> GetJobProgress(const std::string& host, int port, const std::string& uuid, std::string& crc) {
    std::unique_lock<std::mutex> g(FLock);
    FCalls.push_back({"GetJobProgress", host, uuid, crc, port});
    ++FWaiting;
    FWake.wait(g, [&] { return !FHeld; });
    --FWaiting;
    if (!FApproved.count(uuid)) throw EFakeRemoteError("Device not authorised");
    if (FPicture.empty() || crc == FCRC) return {};
    crc = FCRC;
    FBytesSent += static_cast<int64_t>(FPicture.size());
    return FPicture;
  }
  // GetJobState: an older server (the default) lacks it; SetJobState makes the fake answer.
  void SetJobState(std::string json) {
    std::lock_guard<std::mutex> g(FLock);
    FJobState = std::move(json);
  }
  int JobStateCalls() const { return FJobStateCalls; }
  std::string GetJobState(const std::string& uuid) {
    std::lock_guard<std::mutex> g(FLock);
    ++FJobStateCalls;
    if (FJobState.empty()) throw EFakeRemoteError("Method GetJobState not found");
    if (!FApproved.count(uuid)) throw EFakeRemoteError("Device not authorised");
    return FJobState;
  }
  std::string GetServerName(const std::string& host, int port) {
    std::lock_guard<std::mutex> g(FLock);
    FCalls.push_back({"GetServerName", host, "", "", port});
    if (FNameFails) throw EFakeRemoteError("Name lookup failed");
    return FName;
  }
  void RegisterDevice(const std::string& host, int port, const std::string& uuid) {
    std::unique_lock<std::mutex> g(FLock);
    FCalls.push_back({"RegisterDevice", host, uuid, "", port});
    ++FWaiting;
    FWake.wait(g, [&] { return !FHeldRegistrations; });
    --FWaiting;
    if (!FOperatorApproves) {
      FApproved.erase(uuid);
      throw EFakeRemoteError("Not approved");
    }
    FApproved.insert(uuid);
  }

 private:
  friend class TFakeModule;
  TFakeMonitorServer() = default;

  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::string FHost;
  int FPort = 0;
  std::vector<uint8_t> FPicture;
  std::string FCRC;
  std::set<std::string> FApproved;
  std::atomic<bool> FOperatorApproves{true};
  std::atomic<bool> FSilent{false};
  std::vector<std::pair<int, int>> FTimeouts;
  std::string FName = "SHOPPC";
  bool FNameFails = false;
  bool FHeld = false, FHeldRegistrations = false;
  int FWaiting = 0;
  std::vector<TCall> FCalls;
  std::atomic<int64_t> FBytesSent{0};
  std::atomic<int> FLiveModules{0};
  std::atomic<int> FOpens{0};
  std::string FJobState;
  std::atomic<int> FJobStateCalls{0};
};

// A module of the fake: empty host and port 9120 at first; the connection opens on the first call.
class TFakeModule : public IMonitorConnection {
 public:
  explicit TFakeModule(std::shared_ptr<TFakeMonitorServer> server) : FServer(std::move(server)) {
    ++FServer->FLiveModules;
  }
  ~TFakeModule() override { --FServer->FLiveModules; }
  std::string Host() const override { return FHostName; }
  void SetHost(const std::string& host) override { FHostName = host; }
  int Port() const override { return FPortNo; }
  void SetPort(int port) override { FPortNo = port; }
  void Close() override {
    FOpen = false;
    ++Closes;
  }
  void SetAnswerTimeouts(int openMs, int callMs) override {
    FOpenMs = openMs;
    FCallMs = callMs;
    std::lock_guard<std::mutex> g(FServer->FLock);
    FServer->FTimeouts.push_back({openMs, callMs});
  }
  std::vector<uint8_t> GetJobProgress(const std::string& uuid, std::string& crc) override {
    Open();
    Answer();
    return FServer->GetJobProgress(FOpenHost, FOpenPort, uuid, crc);
  }
  std::string GetServerName() override {
    Open();
    Answer();
    return FServer->GetServerName(FOpenHost, FOpenPort);
  }
  std::string GetJobState(const std::string& uuid) override {
    Open();
    Answer();
    return FServer->GetJobState(uuid);
  }
  void RegisterDevice(const std::string& uuid) override {
    Open();
    Answer();
    FServer->RegisterDevice(FOpenHost, FOpenPort, uuid);
  }
  int Closes = 0;

 private:
  // A silent server's waits run out: the connection is dropped.
  void Answer() {
    if (!FServer->Silent()) return;
    FOpen = false;
    throw EIdReadTimeout("Read timed out.", FCallMs);
  }
  void Open() {
    if (FOpen) return;
    FServer->Connect(FHostName, FPortNo);
    if (FServer->Silent()) throw EIdReadTimeout("Read timed out.", FOpenMs);
    FOpen = true;
    FOpenHost = FHostName;
    FOpenPort = FPortNo;
  }
  std::shared_ptr<TFakeMonitorServer> FServer;
  std::string FHostName;
  int FPortNo = 9120;
  bool FOpen = false;
  std::string FOpenHost;
  int FOpenPort = 0;
  int FOpenMs = 0;
  int FCallMs = 0;
};

inline TMonitorConnectionFactory TFakeMonitorServer::Factory() {
  auto self = shared_from_this();
  return [self]() -> std::unique_ptr<IMonitorConnection> { return std::make_unique<TFakeModule>(self); };
}

}  // namespace vantrel::test
