#pragma once
// The monitor's settings: MonitorSettings.ini in the monitor's own folder (or, when that folder is
// not writable, in the user's configuration folder; see MonitorSettingsFolder), section Settings
// (server address and port, device ID, server name, refresh interval, the job alerts' switches). The main window keeps
// its position in section Monitor of the same file. Keys and defaults: MonitorSettingsSchema.h. The file is opened,
// read or written and closed on each use; write errors (EIniFileException) reach the caller.
#include <functional>
#include <string>

#include "core/base/IniFile.h"
#include "core/monitor/MonitorSettingsSchema.h"

namespace vantrel {

inline constexpr const char* kMonitorSettingsFileName = "MonitorSettings.ini";

class TSettings {
 public:
  using TDeviceIDMaker = std::function<std::string()>;

  // iniPath: the settings file. makeDeviceID: source of new device IDs (NewDeviceID by default).
  explicit TSettings(std::string iniPath, TDeviceIDMaker makeDeviceID = {});

  const std::string& IniPath() const { return FIniPath; }
  TIniFile Ini() const { return TIniFile(FIniPath); }

  // Reads every field; makes a device ID and writes that key at once when it is empty.
  void LoadSettings();
  // Writes IPAddress, Port, DeviceID, ServerName, RefreshInterval, JobNotifications, JobSound in
  // that order.
  void SaveSettings();

  // A new device ID: a random GUID in upper case, 36 characters, without braces.
  static std::string NewDeviceID();

  const std::string& IPAddress() const { return fIPAddress; }
  void SetIPAddress(std::string v) { fIPAddress = std::move(v); }
  int Port() const { return fPort; }
  void SetPort(int v) { fPort = v; }
  const std::string& DeviceID() const { return fDeviceID; }
  const std::string& ServerName() const { return fServerName; }
  void SetServerName(std::string v) { fServerName = std::move(v); }
  int RefreshInterval() const { return fRefreshInterval; }
  void SetRefreshInterval(int v) { fRefreshInterval = v; }
  // The job alerts' switches: a desktop notification and a sound when the job ends or stands still.
  bool JobNotifications() const { return fJobNotifications; }
  void SetJobNotifications(bool v) { fJobNotifications = v; }
  bool JobSound() const { return fJobSound; }
  void SetJobSound(bool v) { fJobSound = v; }

 private:
  std::string FIniPath;
  TDeviceIDMaker FMakeDeviceID;
  std::string fIPAddress;
  int fPort = MonitorIni::Port.Default;
  std::string fDeviceID;
  std::string fServerName;
  int fRefreshInterval = MonitorIni::RefreshInterval.Default;
  bool fJobNotifications = MonitorIni::JobNotifications.Default;
  bool fJobSound = MonitorIni::JobSound.Default;
};

// The settings file in a folder: folder + MonitorSettings.ini.
std::string MonitorIniPath(const std::string& programFolder);

// Where the settings file lives: beside the program when its folder is writable (a copy in a
// folder of its own), otherwise in a subfolder of the user's configuration folder (a packaged copy
// under /usr). The facts come from the caller's platform.
struct TMonitorSettingsPlace {
  std::string ProgramFolder;
  bool ProgramFolderWritable = true;
  std::string UserConfigFolder;  // empty when the user has none
};
inline constexpr const char* kMonitorUserSettingsSubfolder = "Quorvik/VantrelMonitor";
std::string MonitorSettingsFolder(const TMonitorSettingsPlace& place);
// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, otherwise
// $HOME/.config; empty without either.
std::string UserConfigFolder(const std::string& xdgConfigHome, const std::string& home);

// The one settings object of the process, made and loaded on first use from the file in the
// folder given to SetSettingsProgramFolder (the current folder when none was given).
void SetSettingsProgramFolder(const std::string& folder);
TSettings& GetSettings();

}  // namespace vantrel
