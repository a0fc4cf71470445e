#include "core/keys/DeviceBook.h"

#include <algorithm>
#include <cstdio>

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
    : FDevices(devices), FClock(clock), FSettingsFileName(std::move(settingsFileName)) {}

void TDeviceBook::Load() {
  TIniFile ini(FSettingsFileName());
  std::map<std::string, TRecord> records;
  for (const std::string& id : FDevices.Items()) {
    TRecord r;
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
  bool changed = false, write = false;
  TRecord copy;
  {
    std::lock_guard<std::mutex> g(FLock);
    TRecord& r = FRecords[AsciiLower(id)];
    bool factChanged = (!address.empty() && r.Address != address) || (!kind.empty() && r.Kind != kind);
    if (!address.empty()) r.Address = address;
    if (!kind.empty()) r.Kind = kind;
    changed = factChanged || r.LastSeen != now;
    r.LastSeen = now;
    write = factChanged || r.LastSeenWrittenMs < 0 || nowMs - r.LastSeenWrittenMs >= LastSeenWriteIntervalMs;
    if (write) {
      r.LastSeenWrittenMs = nowMs;
      r.LastSeenDirty = false;
    } else {
      r.LastSeenDirty = true;
    }
    copy = r;
  }
  if (write) {
    try {
      TIniFile ini(FSettingsFileName());
      WriteRecord(ini, id, copy);
    } catch (const std::exception&) {
      // The facts are shown from memory; the next change tries again.
    }
  }
  if (changed) NotifyChanged();
}

void TDeviceBook::NoteApproved(const std::string& id, const std::string& address, const std::string& kind) {
  TRecord copy;
  {
    std::lock_guard<std::mutex> g(FLock);
    TRecord& r = FRecords[AsciiLower(id)];
    r.ApprovedOn = Now();
    if (!address.empty()) r.Address = address;
    if (!kind.empty()) r.Kind = kind;
    copy = r;
  }
  try {
    TIniFile ini(FSettingsFileName());
    WriteRecord(ini, id, copy);
  } catch (const std::exception&) {}
  NotifyChanged();
}

void TDeviceBook::Rename(const std::string& id, const std::string& name) {
  const std::string trimmed = Trim(name);
  TRecord copy;
  {
    std::lock_guard<std::mutex> g(FLock);
    TRecord& r = FRecords[AsciiLower(id)];
    r.Name = trimmed;
    copy = r;
  }
  TIniFile ini(FSettingsFileName());
  if (trimmed.empty()) ini.DeleteKey(ServerIni::DeviceFactsSection, FactKey(id, "Name"));
  else ini.WriteString(ServerIni::DeviceFactsSection, FactKey(id, "Name"), trimmed);
  NotifyChanged();
}

void TDeviceBook::Forget(const std::string& id) {
  TIniFile ini(FSettingsFileName());
  // Every line naming the device, whatever its letter case.
  for (const std::string& key : ini.ReadSection(ServerIni::DevicesSection))
    if (SameText(key, id)) ini.DeleteKey(ServerIni::DevicesSection, key);
  DeleteRecord(ini, id);
  FDevices.Load(ini);
  {
    std::lock_guard<std::mutex> g(FLock);
    FRecords.erase(AsciiLower(id));
  }
  NotifyChanged();
}

void TDeviceBook::ForgetAll() {
  TIniFile ini(FSettingsFileName());
  for (const std::string& key : ini.ReadSection(ServerIni::DevicesSection)) {
    ini.DeleteKey(ServerIni::DevicesSection, key);
    DeleteRecord(ini, key);
  }
  FDevices.Load(ini);
  {
    std::lock_guard<std::mutex> g(FLock);
    FRecords.clear();
  }
  NotifyChanged();
}

void TDeviceBook::Flush() {
  std::vector<std::pair<std::string, std::string>> dirty;
  {
    std::lock_guard<std::mutex> g(FLock);
    for (auto& [key, r] : FRecords)
      if (r.LastSeenDirty) {
        dirty.emplace_back(key, r.LastSeen);
        r.LastSeenDirty = false;
      }
  }
  if (dirty.empty()) return;
  try {
    TIniFile ini(FSettingsFileName());
    for (const std::string& id : FDevices.Items())
      for (const auto& [key, seen] : dirty)
        if (key == AsciiLower(id)) ini.WriteString(ServerIni::DeviceFactsSection, FactKey(id, "LastSeen"), seen);
  } catch (const std::exception&) {}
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
