#pragma once
// Window classes, control IDs and commands of the Windows monitor, shared by the program and the
// tests that drive it from outside. No <windows.h> here.

namespace vantrel::monitorids {

inline constexpr const char* kMainClass = "TfrmVantrelDesktopMonitor";
inline constexpr const char* kSettingsClass = "TfrmMonitorSettings";

// WM_COMMAND ids of the main window.
inline constexpr int cmdSettings = 100;  // what a click on the gear does

// Controls of the Settings dialog (WM_COMMAND ids for the buttons).
inline constexpr int idLabel1 = 1001;
inline constexpr int idDeviceID = 1002;
inline constexpr int idIPAddressLabel = 1003;
inline constexpr int idIPAddress = 1004;
inline constexpr int idPortLabel = 1005;
inline constexpr int idPort = 1006;
inline constexpr int idPortSpin = 1007;
inline constexpr int idServerNameLabel = 1008;
inline constexpr int idServerName = 1009;
inline constexpr int idRegisterWithServer = 1010;
inline constexpr int idRefreshIntervalLabel = 1011;
inline constexpr int idRefreshInterval = 1012;
inline constexpr int idHelp = 1013;
inline constexpr int idClose = 1014;
inline constexpr int idAniIndicator = 1015;
// Shown only while a registration waits: what to compare, and the device's approval code.
inline constexpr int idApprovalCodeCaption = 1016;
inline constexpr int idApprovalCode = 1017;
// The job alerts' switches (check boxes) and their label.
inline constexpr int idJobAlertsLabel = 1018;
inline constexpr int idJobNotifications = 1019;
inline constexpr int idJobSound = 1020;

}  // namespace vantrel::monitorids
