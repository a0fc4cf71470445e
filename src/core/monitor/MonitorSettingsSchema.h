#pragma once
// The monitor's settings file (MonitorSettings.ini): every section, key and default, named once.
// Integers are decimal text, texts unchanged; a missing key reads as its default. Users' files
// rely on these spellings: change none.
#include "core/base/IniKeys.h"

namespace vantrel::MonitorIni {

inline constexpr const char* SettingsSection = "Settings";
inline constexpr TTextKey IPAddress{{SettingsSection, "IPAddress"}, ""};
inline constexpr TIntKey Port{{SettingsSection, "Port"}, 330};
// Empty: a new device ID is made and written at once.
inline constexpr TTextKey DeviceID{{SettingsSection, "DeviceID"}, ""};
inline constexpr TTextKey ServerName{{SettingsSection, "ServerName"}, ""};
inline constexpr TIntKey RefreshInterval{{SettingsSection, "RefreshInterval"}, 5};
// When the job ends or stops moving: a desktop notification, a sound (switched in the Settings dialog;
// files without them, written before the switches were in the dialog, read as on).
inline constexpr TBoolKey JobNotifications{{SettingsSection, "JobNotifications"}, true};
inline constexpr TBoolKey JobSound{{SettingsSection, "JobSound"}, true};

// The main window's place; its current one where none is stored.
inline constexpr const char* MonitorSection = "Monitor";
inline constexpr TIniKey WindowTop{MonitorSection, "Top"};
inline constexpr TIniKey WindowLeft{MonitorSection, "Left"};

}  // namespace vantrel::MonitorIni
