#include "core/monitor/SettingsClass.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <random>

#include "core/base/Text.h"
#include "core/monitor/MonitorSettingsSchema.h"

namespace vantrel {

TSettings::TSettings(std::string iniPath, TDeviceIDMaker makeDeviceID)
    : FIniPath(std::move(iniPath)), FMakeDeviceID(std::move(makeDeviceID)) {
  if (!FMakeDeviceID) FMakeDeviceID = &TSettings::NewDeviceID;
}

void TSettings::LoadSettings() {
  TIniFile ini(FIniPath);
  fIPAddress = ReadValue(ini, MonitorIni::IPAddress);
  fPort = ReadValue(ini, MonitorIni::Port);
  fDeviceID = ReadValue(ini, MonitorIni::DeviceID);
  fServerName = ReadValue(ini, MonitorIni::ServerName);
  fRefreshInterval = ReadValue(ini, MonitorIni::RefreshInterval);
  fJobNotifications = ReadValue(ini, MonitorIni::JobNotifications);
  fJobSound = ReadValue(ini, MonitorIni::JobSound);
  if (fDeviceID.empty()) {
    fDeviceID = FMakeDeviceID();
    WriteValue(ini, MonitorIni::DeviceID, fDeviceID);
  }
}

void TSettings::SaveSettings() {
  TIniFile ini(FIniPath);
  WriteValue(ini, MonitorIni::IPAddress, fIPAddress);
  WriteValue(ini, MonitorIni::Port, fPort);
  WriteValue(ini, MonitorIni::DeviceID, fDeviceID);
  WriteValue(ini, MonitorIni::ServerName, fServerName);
  WriteValue(ini, MonitorIni::RefreshInterval, fRefreshInterval);
  WriteValue(ini, MonitorIni::JobNotifications, fJobNotifications);
  WriteValue(ini, MonitorIni::JobSound, fJobSound);
}

std::string TSettings::NewDeviceID() {
  // Version 4 (random) GUID. The ID is what the server's approval is bound to, so it comes straight
  // from the system's random source, not from a seeded generator.
  static std::mutex lock;
  uint8_t b[16];
  {
    std::lock_guard<std::mutex> g(lock);
    std::random_device rd;
    for (int i = 0; i < 16; i += 4) {
      const uint32_t r = rd();
      for (int k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

std::string MonitorIniPath(const std::string& programFolder) {
  if (programFolder.empty()) return kMonitorSettingsFileName;
  return PathToUtf8(PathFromUtf8(programFolder) / kMonitorSettingsFileName);
}

std::string MonitorSettingsFolder(const TMonitorSettingsPlace& place) {
  if (place.ProgramFolderWritable || place.UserConfigFolder.empty()) return place.ProgramFolder;
  return PathToUtf8(PathFromUtf8(place.UserConfigFolder) / PathFromUtf8(kMonitorUserSettingsSubfolder));
}

std::string UserConfigFolder(const std::string& xdgConfigHome, const std::string& home) {
  if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') return xdgConfigHome;
  if (home.empty()) return {};
  return PathToUtf8(PathFromUtf8(home) / ".config");
}

namespace {
std::string& ProgramFolder() {
  static std::string folder;
  return folder;
}
}  // namespace

void SetSettingsProgramFolder(const std::string& folder) { ProgramFolder() = folder; }

TSettings& GetSettings() {
  static std::unique_ptr<TSettings> settings;
  if (!settings) {
    // Kept even when loading fails to write a new device ID: the values stay in memory and the
    // error goes to the caller.
    settings = std::make_unique<TSettings>(MonitorIniPath(ProgramFolder()));
    settings->LoadSettings();
  }
  return *settings;
}

}  // namespace vantrel
