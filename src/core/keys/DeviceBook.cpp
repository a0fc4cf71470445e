#include "core/keys/DeviceBook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/base/Exceptions.h"
#include "core/base/IniFile.h"
#include "core/base/Text.h"
#include "core/serverbase/SettingsSchema.h"

namespace vantrel {

namespace {

constexpr int64_t LastSeenWriteIntervalMs = 60000;
const char* const FactNames[] = {"Name", "Kind", "Address", "ApprovedOn", "LastSeen"};

std::string FactKey(const std::string& id, const char* fact) { return id + "." + fact; }

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

std::string IsoLocalTime(const TLocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
  return buf;
}

std::string PendantKindFromUserAgent(const std::string& userAgent) {
  const std::string ua = userAgent.substr(0, 1024);
  std::string system;
  if (Contains(ua, "Android")) system = "Android";
  else if (Contains(ua, "iPhone") || Contains(ua, "iPad")) system = "iOS";
  else if (Contains(ua, "CrOS")) system = "ChromeOS";
  else if (Contains(ua, "Windows")) system = "Windows";
  else if (Contains(ua, "Mac OS X") || Contains(ua, "Macintosh")) system = "macOS";
  else if (Contains(ua, "Linux")) system = "Linux";
  std::string browser;
  if (Contains(ua, "Edg/") || Contains(ua, "EdgA/") || Contains(ua, "EdgiOS/")) browser = "Edge";
  else if (Contains(ua, "OPR/")) browser = "Opera";
  else if (Contains(ua, "SamsungBrowser/")) browser = "Samsung Internet";
  else if (Contains(ua, "Firefox/") || Contains(ua, "FxiOS/")) browser = "Firefox";
  else if (Contains(ua, "Chrome/") || Contains(ua, "CriOS/")) browser = "Chrome";
  else if (Contains(ua, "Safari/")) browser = "Safari";
  std::string kind = DeviceKinds::Pendant;
  if (system.empty() && browser.empty()) return kind;
  kind += " (";
  kind += system;
  if (!system.empty() && !browser.empty()) kind += ", ";
  kind += browser;
  return kind + ")";
}

TDeviceBook::TDeviceBook(TApprovedDevices& devices, IClock& clock, TSettingsFileName settingsFileName)
    : FDevices(devices), FClock(clock), FSettingsFileName(std::move(settingsFileName)), FWriter([this] { Writer(); }) {}

TDeviceBook::~TDeviceBook() {
  {
    std::lock_guard<std::mutex> g(FLock);
    FStop = true;
  }
  FStopping = true;
  FWake.notify_all();
  FAttempted.notify_all();
  FWriter.join();
}

void TDeviceBook::SetReport(TReport report) {
  std::string failure;
  {
    std::lock_guard<std::mutex> g(FLock);
    FReport = report;
    if (FFailure.empty() || FReportTold || !report) return;
    FReportTold = true;
    failure = FFailure;
  }
  report(failure);
}

void TDeviceBook::MakeDueLocked(TRecord& r) {
  r.Due = true;
  ++FAsked;
  FWake.notify_one();
}

void TDeviceBook::Writer() {
  std::unique_lock<std::mutex> g(FLock);
  while (!FStop) {
    if (FDone == FAsked) {
      auto asked = [this] { return FStop || FDone != FAsked; };
      // After a failure the due records are tried again in a while, even without a new note.
      if (FFailed) FWake.wait_for(g, std::chrono::milliseconds(RetryMs), asked);
      else FWake.wait(g, asked);
      if (FStop) break;
    }
    const uint64_t asked = FAsked;
    g.unlock();
    const bool written = WriteDue();
    g.lock();
    FFailed = !written;
    FDone = asked;
    FAttempted.notify_all();
  }
}

bool TDeviceBook::WriteDue() {
  std::lock_guard<std::mutex> file(FFileLock);
  std::vector<std::pair<std::string, TRecord>> due;
  {
    std::lock_guard<std::mutex> g(FLock);
    for (auto& [key, r] : FRecords)
      if (r.Due) {
        due.emplace_back(key, r);
        r.Due = false;
      }
  }
  size_t i = 0;
  try {
    // A wait for another program's lock on the file gives up when the book goes.
    TIniFile ini(FSettingsFileName(), [this](int64_t ms) {
      if (FStopping) throw Exception("The device book is closing");
      FClock.Sleep(ms);
    });
    for (; i < due.size(); ++i) WriteRecord(ini, due[i].second.Id, due[i].second);
    return true;
  } catch (const std::exception& e) {
    const std::string failure = std::string("Device facts cannot be written: ") + e.what() + " (tried again later)";
    TReport report;
    {
      std::lock_guard<std::mutex> g(FLock);
      for (; i < due.size(); ++i)
        if (auto it = FRecords.find(due[i].first); it != FRecords.end()) it->second.Due = true;
      if (FStopping || FReportTold) return false;
      if (FFailure.empty()) FFailure = failure;
      if (FReport) {
        FReportTold = true;
        report = FReport;
      }
    }
    if (report) report(failure);
    return false;
  }
}

void TDeviceBook::Load() {
  TIniFile ini(FSettingsFileName());
  std::map<std::string, TRecord> records;
  for (const std::string& id : FDevices.Items()) {
    TRecord r;
    r.Id = id;
    r.Name = ini.ReadString(ServerIni::DeviceFactsSection, FactKey(id, "Name"), "");
    r.Kind = ini.ReadString(ServerIni::DeviceFactsSection, FactKey(id, "Kind"), "");
    r.Address = ini.ReadString(ServerIni::DeviceFactsSection, FactKey(id, "Address"), "");
    r.ApprovedOn = ini.ReadString(ServerIni::DeviceFactsSection, FactKey(id, "ApprovedOn"), "");
    r.LastSeen = ini.ReadString(ServerIni::DeviceFactsSection, FactKey(id, "LastSeen"), "");
    records[AsciiLower(id)] = r;
  }
  {
    std::lock_guard<std::mutex> g(FLock);
    FRecords = std::move(records);
    FForgotten.clear();
  }
  NotifyChanged();
}

std::vector<TDeviceFacts> TDeviceBook::List(const std::function<bool(const std::string& id)>& holdsJogKey) const {
  std::vector<TDeviceFacts> rows;
  for (const std::string& id : FDevices.Items()) {
    TDeviceFacts f = Facts(id);
    if (holdsJogKey) f.HoldsJogKey = holdsJogKey(id);
    rows.push_back(std::move(f));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const TDeviceFacts& a, const TDeviceFacts& b) {
    std::string na = AsciiLower(a.Name), nb = AsciiLower(b.Name);
    if (na != nb) return na < nb;
    return AsciiLower(a.Id) < AsciiLower(b.Id);
  });
  return rows;
}

TDeviceFacts TDeviceBook::Facts(const std::string& id) const {
  TDeviceFacts f;
  f.Id = id;
  std::lock_guard<std::mutex> g(FLock);
  auto it = FRecords.find(AsciiLower(id));
  if (it != FRecords.end()) {
    const TRecord& r = it->second;
    f.Name = !r.Name.empty() ? r.Name : r.Kind;
    f.LastAddress = r.Address;
    f.ApprovedOn = r.ApprovedOn;
    f.LastSeen = r.LastSeen;
  }
  return f;
}

void TDeviceBook::WriteRecord(TIniFile& ini, const std::string& id, const TRecord& r) const {
  const std::string* values[] = {&r.Name, &r.Kind, &r.Address, &r.ApprovedOn, &r.LastSeen};
  for (size_t i = 0; i < 5; ++i) {
    if (values[i]->empty()) ini.DeleteKey(ServerIni::DeviceFactsSection, FactKey(id, FactNames[i]));
    else ini.WriteString(ServerIni::DeviceFactsSection, FactKey(id, FactNames[i]), *values[i]);
  }
}

void TDeviceBook::DeleteRecord(TIniFile& ini, const std::string& id) {
  for (const char* fact : FactNames) ini.DeleteKey(ServerIni::DeviceFactsSection, FactKey(id, fact));
}

void TDeviceBook::NoteSeen(const std::string& id, const std::string& address, const std::string& kind) {
  if (!FDevices.IsApproved(id)) return;
  const std::string now = Now();
  const int64_t nowMs = FClock.NowMs();
  bool changed = false;
  {
    std::lock_guard<std::mutex> g(FLock);
    if (FForgotten.count(AsciiLower(id))) return;  // revoked after the check above
    TRecord& r = FRecords[AsciiLower(id)];
    r.Id = id;
    bool factChanged = (!address.empty() && r.Address != address) || (!kind.empty() && r.Kind != kind);
    if (!address.empty()) r.Address = address;
    if (!kind.empty()) r.Kind = kind;
    changed = factChanged || r.LastSeen != now;
    r.LastSeen = now;
    if (factChanged || r.LastSeenWrittenMs < 0 || nowMs - r.LastSeenWrittenMs >= LastSeenWriteIntervalMs) {
      r.LastSeenWrittenMs = nowMs;
      r.LastSeenDirty = false;
      MakeDueLocked(r);
    } else {
      r.LastSeenDirty = true;
    }
  }
  if (changed) NotifyChanged();
}

void TDeviceBook::NoteApproved(const std::string& id, const std::string& address, const std::string& kind) {
  {
    std::lock_guard<std::mutex> g(FLock);
    FForgotten.erase(AsciiLower(id));
    TRecord& r = FRecords[AsciiLower(id)];
    r.Id = id;
    r.ApprovedOn = Now();
    if (!address.empty()) r.Address = address;
    if (!kind.empty()) r.Kind = kind;
    MakeDueLocked(r);
  }
  NotifyChanged();
}

void TDeviceBook::Rename(const std::string& id, const std::string& name) {
  const std::string trimmed = Trim(name);
  std::lock_guard<std::mutex> file(FFileLock);
  {
    std::lock_guard<std::mutex> g(FLock);
    TRecord& r = FRecords[AsciiLower(id)];
    if (r.Id.empty()) r.Id = id;
    r.Name = trimmed;
  }
  TIniFile ini(FSettingsFileName());
  if (trimmed.empty()) ini.DeleteKey(ServerIni::DeviceFactsSection, FactKey(id, "Name"));
  else ini.WriteString(ServerIni::DeviceFactsSection, FactKey(id, "Name"), trimmed);
  NotifyChanged();
}

void TDeviceBook::Forget(const std::string& id) {
  std::lock_guard<std::mutex> file(FFileLock);
  TIniFile ini(FSettingsFileName());
  // Every line naming the device, whatever its letter case.
  for (const std::string& key : ini.ReadSection(ServerIni::DevicesSection))
    if (SameText(key, id)) ini.DeleteKey(ServerIni::DevicesSection, key);
  DeleteRecord(ini, id);
  FDevices.Load(ini);
  {
    std::lock_guard<std::mutex> g(FLock);
    FRecords.erase(AsciiLower(id));
    FForgotten.insert(AsciiLower(id));
  }
  NotifyChanged();
}

void TDeviceBook::ForgetAll() {
  std::lock_guard<std::mutex> file(FFileLock);
  TIniFile ini(FSettingsFileName());
  for (const std::string& key : ini.ReadSection(ServerIni::DevicesSection)) {
    ini.DeleteKey(ServerIni::DevicesSection, key);
    DeleteRecord(ini, key);
  }
  FDevices.Load(ini);
  {
    std::lock_guard<std::mutex> g(FLock);
    for (const auto& [key, r] : FRecords) FForgotten.insert(key);
    FRecords.clear();
  }
  NotifyChanged();
}

bool TDeviceBook::Flush(int64_t boundMs) {
  std::unique_lock<std::mutex> g(FLock);
  for (auto& [key, r] : FRecords)
    if (r.LastSeenDirty) {
      r.LastSeenDirty = false;
      r.Due = true;
    }
  const uint64_t asked = ++FAsked;
  FWake.notify_one();
  return FAttempted.wait_for(g, std::chrono::milliseconds(boundMs), [&] { return FStop || FDone >= asked; }) &&
         !FStop && !FFailed;
}

void TDeviceBook::SetChanged(std::function<void()> f) {
  std::lock_guard<std::mutex> g(FChangedLock);
  FChanged = std::move(f);
}

void TDeviceBook::NotifyChanged() {
  std::function<void()> f;
  {
    std::lock_guard<std::mutex> g(FChangedLock);
    f = FChanged;
  }
  if (f) f();
}

}  // namespace vantrel
