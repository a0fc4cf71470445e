#pragma once
// The numbers of the server's windows: the internal messages, the tray menu's commands, the ids of
// controls that tests look up, and the test hooks' messages. Plain values without
// <windows.h>: the program, the Wine tests and scripts/run.sh all read them from here.
#include "core/serverbase/SettingsSchema.h"

namespace vantrel {

// Internal window messages, numbered from the first user message (WM_USER, 0x0400).
constexpr unsigned VQX_REQUEST_TETHER = 0x0402;       // RequestThether -> main window (no action)
constexpr unsigned VQX_APP_ACTIVATED = 0x0404;        // main window -> every window: show the warning
constexpr unsigned VQX_APP_DEACTIVATED = 0x0405;      // main window -> every window: hide the warning
constexpr unsigned VQX_APPROVE_DEVICE = 0x0406;       // RegisterDevice -> main window (sent)
constexpr unsigned VQX_SKIN_STEP = 0x0407;            // Properties dialog -> itself, wParam 1..3
constexpr unsigned VQX_CLIENT_CONNECTED = 0x0408;     // hosting -> main window: "Connected"
constexpr unsigned VQX_CLIENT_DISCONNECTED = 0x0409;  // hosting -> main window: "Disconnected"
constexpr unsigned VQX_LOG_PENDING = 0x040C;          // Diagnostics window -> itself

// First message number free for a program's own use (WM_APP).
constexpr unsigned ServerAppMessageBase = 0x8000;

// Tray menu commands: WM_COMMAND with this id to the main window (class "TfrmServerMain").
constexpr int mnuPropertiesId = 101;
constexpr int mnuCustomCommandsId = 102;
constexpr int mnuDiagnosticsId = 103;
constexpr int mnuExitId = 104;
constexpr int mnuDevicesId = 105;

// The tray icon's callback message to the main window; lParam carries the mouse message.
constexpr unsigned VQX_TRAYICON = ServerAppMessageBase + 0x10;
// The main window to itself: the rest of the exit, once any open box's own message loop has ended.
constexpr unsigned VQX_EXIT_STEP = ServerAppMessageBase + 0x11;
// The core to the main window (posted from any thread): the device list changed.
constexpr unsigned VQX_DEVICES_CHANGED = ServerAppMessageBase + 0x12;
// Test hook (only with VANTREL_TEST_HOOKS=1 in the environment): raises an error in a handler.
constexpr unsigned VQX_TEST_RAISE = ServerAppMessageBase + 0x7F0;
// Test hook (same condition): answers the hosting's state: its port when started, minus its port
// when stopped, 0 without a module.
constexpr unsigned VQX_TEST_HOSTING = ServerAppMessageBase + 0x7F1;

// Properties dialog controls. A setting's control (ServerIni::Rows) has the id of its row.
constexpr int idPropSettingBase = 1300;
constexpr int PropertiesControlId(int row) { return idPropSettingBase + row; }
constexpr int idPropPort = PropertiesControlId(ServerIni::PortRow);
constexpr int idPropStartWithWindows = PropertiesControlId(ServerIni::StartWithWindowsRow);
constexpr int idPropSwapXY = PropertiesControlId(ServerIni::SwapXYRow);
constexpr int idPropBroadcast = PropertiesControlId(ServerIni::BroadcastProgressRow);
constexpr int idPropJobEventsURL = PropertiesControlId(ServerIni::JobEventsURLRow);
constexpr int idPropSkin = 1105;
constexpr int idPropFindKeypad = 1106;
constexpr int idPropAddresses = 1107;
constexpr int idPropPendant = 1108;
constexpr int idPropDevices = 1109;
constexpr int idPropSendTest = 1111;
constexpr int idPropSendTestOutcome = 1112;

// Diagnostics window controls.
constexpr int idDiagClose = 1001;
constexpr int idDiagList = 1002;

// Devices window controls ("Close" is IDCANCEL, 2). The list's rows carry, in this order: name, last
// address, approved on, last seen, holds a jog key now ("Yes" or "No").
enum TDevicesControl : int { idDevicesList = 1201, idDevicesRename, idDevicesRevoke, idDevicesRevokeAll };

// Custom commands window controls ("Close" is IDCANCEL, 2).
enum TExtraCommandsControl : int {
  idDBGrid1 = 201,
  idBtnAdd,
  idBtnEdit,
  idBtnDelete,
  idBtnMoveUp,
  idBtnMoveDown,
  idExtraCommandsWarning
};

// Add/edit command dialog controls (OK is IDOK, 1; Cancel is IDCANCEL, 2).
enum TAddEditCommandControl : int {
  idEdtButtonText = 101,
  idEdtCommand,
  idChckbxRequiresInput,
  idEdtDefaultInput,
  idChckbxConfirmCommand,
  idAddEditWarning,
  idLblCommandKeys
};

}  // namespace vantrel
