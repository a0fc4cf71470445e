#pragma once
// The server's settings file (VantrelProServer.ini in the settings folder): every section, key and
// default, named once. Integers are decimal text, Booleans 1 or 0, texts unchanged; a missing key
// reads as its default. Operators' files and older versions rely on these spellings: change none.
#include "core/base/IniKeys.h"

namespace vantrel::ServerIni {

inline constexpr const char* SettingsSection = "Settings";
// TCP port of the remote-method service.
inline constexpr TIntKey Port{{SettingsSection, "V2IP"}, 330};
// The start-up shortcut exists (written with it by the Properties dialog).
inline constexpr TBoolKey StartWithWindows{{SettingsSection, "Start with Windows"}, true};
// Jog keys of X and Y trade places.
inline constexpr TBoolKey SwapXY{{SettingsSection, "Swap XY"}, false};
// The visual style, by name.
inline constexpr TTextKey Skin{{SettingsSection, "Skin"}, "Cobalt XEMedia"};
// The job progress capture runs.
inline constexpr TBoolKey BroadcastProgress{{SettingsSection, "BroadcastProgress"}, true};
// Seconds a held jog key may go without any call from its holder; 0 = no limit, negative reads as
// the default.
inline constexpr TIntKey JogHoldSeconds{{SettingsSection, "JogHoldSeconds"}, 5};
// Where each job event is POSTed as JSON (http or https); empty: nowhere.
inline constexpr TTextKey JobEventsURL{{SettingsSection, "JobEventsURL"}, ""};
// Seconds a job's picture may stand unchanged before the job counts as still; 0 or less reads as
// the default.
inline constexpr TIntKey JobStillSeconds{{SettingsSection, "JobStillSeconds"}, 120};

// The control software's KeyPad window, as the operator identified it.
inline constexpr const char* KeyPadInfoSection = "KeyPadInfo";
inline constexpr TTextKey KeyPadClassName{{KeyPadInfoSection, "Class Name"}, "ThunderRT6FormDC"};
inline constexpr TTextKey KeyPadWindowText{{KeyPadInfoSection, "Window Text"}, "KeyPad"};

// One key per approved device: the device ID on both sides of the equals sign.
inline constexpr const char* DevicesSection = "Devices";
// What the server knows of each device, one key "<device ID>.<fact>" per fact (DeviceBook.h).
inline constexpr const char* DeviceFactsSection = "DeviceFacts";

// The Diagnostics window's last bounds; the window's current ones where none are stored.
inline constexpr const char* DiagnosticsSection = "Diagnostics";
inline constexpr TIniKey DiagnosticsTop{DiagnosticsSection, "Top"};
inline constexpr TIniKey DiagnosticsLeft{DiagnosticsSection, "Left"};
inline constexpr TIniKey DiagnosticsWidth{DiagnosticsSection, "Width"};
inline constexpr TIniKey DiagnosticsHeight{DiagnosticsSection, "Height"};

}  // namespace vantrel::ServerIni
