#pragma once
// The server's settings file (VantrelProServer.ini in the settings folder): every section, key and
// default, named once. Integers are decimal text, Booleans 1 or 0, texts unchanged; a missing key
// reads as its default. Operators' files and older versions rely on these spellings: change none.
#include <climits>

#include "core/base/IniKeys.h"

namespace vantrel {

// How a setting shows in the Properties dialog: not at all, a number box with arrows, a check box,
// or a text box (stored without surrounding blanks; an empty one removes the key).
enum class TSettingControl { None, NumberBox, CheckBox, TextBox };

// A setting's typed key with its place in the rows (ServerIni::Rows).
struct TIntSetting : TIntKey {
  int Row;
  int Least;  // a stored value below it reads as the default
};
struct TBoolSetting : TBoolKey {
  int Row;
};
struct TTextSetting : TTextKey {
  int Row;
};

// One setting as generic code (loading, saving, the Properties dialog) sees it.
struct TSettingRow {
  enum TType { Int, Bool, Text } Type;
  TIniKey Key;
  int IntDefault;           // Int; Bool as 1 or 0
  const char* TextDefault;  // Text
  int Least;                // Int
  TSettingControl Control;
  const char* Label;  // the control's text in the Properties dialog
};

namespace ServerIni {

inline constexpr const char* SettingsSection = "Settings";
// The control software's KeyPad window, as the operator identified it.
inline constexpr const char* KeyPadInfoSection = "KeyPadInfo";

// VANTREL_SERVER_SETTINGS(X) calls X(Name, Type, Section, Key, Default, Control, Label) per setting:
//   Name     the typed key ServerIni::Name, read with TRunningValues::Get and ReadValue
//   Type     Int (any integer), NonNegative or Positive (integers; a stored value below 0 or 1 reads
//            as the default), Bool, Text
//   Control  None, NumberBox, CheckBox or TextBox: the setting's control in the Properties dialog,
//            with Label as its text; the dialog places it, loads it, and OK stores it in this order
//            and sets its running value at once
// Adding a setting: one row here, then its use (Running().Get(ServerIni::Name)).
#define VANTREL_SERVER_SETTINGS(X)                                                                           \
  /* TCP port of the remote-method service (OK moves the service to it). */                                  \
  X(Port, Int, SettingsSection, "V2IP", 330, NumberBox, "Port:")                                             \
  /* The start-up shortcut exists (written with it by the Properties dialog). */                             \
  X(StartWithWindows, Bool, SettingsSection, "Start with Windows", true, CheckBox, "Start with Windows")     \
  /* Jog keys of X and Y trade places. */                                                                    \
  X(SwapXY, Bool, SettingsSection, "Swap XY", false, CheckBox, "Swap X and Y Axes")                          \
  /* The job progress capture runs. */                                                                       \
  X(BroadcastProgress, Bool, SettingsSection, "BroadcastProgress", true, CheckBox, "Broadcast job progress") \
  /* Where each job event is POSTed as JSON (http or https); empty: nowhere. */                              \
  X(JobEventsURL, Text, SettingsSection, "JobEventsURL", "", TextBox, "Job events URL:")                     \
  /* The visual style, by name (the dialog's style list stores it at once). */                               \
  X(Skin, Text, SettingsSection, "Skin", "Cobalt XEMedia", None, "")                                         \
  /* Seconds a held jog key may go without any call from its holder; 0 = no limit. */                        \
  X(JogHoldSeconds, NonNegative, SettingsSection, "JogHoldSeconds", 5, None, "")                             \
  /* Seconds a job's picture may stand unchanged before the job counts as still. */                          \
  X(JobStillSeconds, Positive, SettingsSection, "JobStillSeconds", 120, None, "")                            \
  /* The KeyPad window's class and title (stored by the dialog's KeyPad finder). */                          \
  X(KeyPadClassName, Text, KeyPadInfoSection, "Class Name", "ThunderRT6FormDC", None, "")                    \
  X(KeyPadWindowText, Text, KeyPadInfoSection, "Window Text", "KeyPad", None, "")

#define VANTREL_SETTING_KEY_Int TIntSetting
#define VANTREL_SETTING_KEY_NonNegative TIntSetting
#define VANTREL_SETTING_KEY_Positive TIntSetting
#define VANTREL_SETTING_KEY_Bool TBoolSetting
#define VANTREL_SETTING_KEY_Text TTextSetting
#define VANTREL_SETTING_LEAST_Int , INT_MIN
#define VANTREL_SETTING_LEAST_NonNegative , 0
#define VANTREL_SETTING_LEAST_Positive , 1
#define VANTREL_SETTING_LEAST_Bool
#define VANTREL_SETTING_LEAST_Text

// The rows' numbers: NameRow.
#define VANTREL_SETTING_ROW(Name, ...) Name##Row,
enum TSettingRowNumber : int { VANTREL_SERVER_SETTINGS(VANTREL_SETTING_ROW) SettingRowCount };
#undef VANTREL_SETTING_ROW

#define VANTREL_SETTING_DECLARE(Name, Type, Section, Key, Default, Control, Label) \
  inline constexpr VANTREL_SETTING_KEY_##Type Name{{{Section, Key}, Default}, Name##Row VANTREL_SETTING_LEAST_##Type};
VANTREL_SERVER_SETTINGS(VANTREL_SETTING_DECLARE)
#undef VANTREL_SETTING_DECLARE

constexpr TSettingRow RowOf(const TIntSetting& s, TSettingControl c, const char* label) {
  return {TSettingRow::Int, s, s.Default, "", s.Least, c, label};
}
constexpr TSettingRow RowOf(const TBoolSetting& s, TSettingControl c, const char* label) {
  return {TSettingRow::Bool, s, s.Default ? 1 : 0, "", 0, c, label};
}
constexpr TSettingRow RowOf(const TTextSetting& s, TSettingControl c, const char* label) {
  return {TSettingRow::Text, s, 0, s.Default, 0, c, label};
}

// Every setting, in row order.
#define VANTREL_SETTING_ROW_OF(Name, Type, Section, Key, Default, Control, Label) \
  RowOf(Name, TSettingControl::Control, Label),
inline constexpr TSettingRow Rows[] = {VANTREL_SERVER_SETTINGS(VANTREL_SETTING_ROW_OF)};
#undef VANTREL_SETTING_ROW_OF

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

}  // namespace ServerIni
}  // namespace vantrel
