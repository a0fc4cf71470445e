#pragma once
// What the Properties dialog reads, writes and restarts: the settings whose row names a control,
// the start-up entry, the running values, the port of the remote-method hosting and the KeyPad
// identification. The dialog window only moves values between these and its controls.
#include <functional>
#include <string>
#include <vector>

#include "core/serverbase/SettingValues.h"
#include "core/shell/RemoteHosting.h"

namespace vantrel {

class TIniFile;
class TRunningValues;

// The dialog's values: those of the rows with a control count, the others are left alone.
using TPropertiesValues = TSettingValues;

// Creates (true) or deletes (false) the start-up entry.
using TSetStartWithWindows = std::function<void(bool)>;

// The rows with a Properties control, in row order: the dialog's controls and what OK stores.
std::vector<int> PropertiesRows();

// The settings with their defaults (LoadSettings).
TPropertiesValues LoadProperties(const TIniFile& ini);

// The start-up entry first, then each row of PropertiesRows in order (a text box's value without
// surrounding blanks; an empty one removes its key, which reads as the default), each taking its
// running value at once. The port is only written and set here; ApplyPort moves the service.
void SaveProperties(TIniFile& ini, const TPropertiesValues& v, TRunningValues& running,
                    const TSetStartWithWindows& setStartWithWindows);

enum class TApplyPortResult { Unchanged, Restarted };

// Moves the remote-method service to port: nothing when the current module already uses it;
// otherwise the running service is stopped (an error while stopping is ignored), recreate() makes a
// new module, which gets the port and is started. An error from starting propagates and leaves the
// new module stopped with the new port, so a second call with the same port does nothing.
TApplyPortResult ApplyPort(int port, IRemoteHosting* current, const std::function<IRemoteHosting*()>& recreate);

// After the operator identified the KeyPad window: the start-up entry as the check box says, the
// running KeyPad class and title, then KeyPadInfo "Class Name" and "Window Text". Texts that cannot
// be stored (IsStorableWindowText) raise Exception UnstorableWindowTextMessage before any change.
void SaveKeyPadInfo(TIniFile& ini, TRunningValues& running, const std::string& className, const std::string& windowText,
                    bool startWithWindows, const TSetStartWithWindows& setStartWithWindows);

// The address lines of the dialog: each address with the port the operator types next to it,
// "192.168.1.20  (port 330)".
std::vector<std::string> AddressLines(const std::vector<std::string>& addresses, int port);

// The question asked before the finder when a KeyPad window is already found.
constexpr const char* KeypadVisibleQuestion =
    "The keypad seems to be visible but if you are having trouble you may want to identify it specifically."
    "\r\n\r\nDo you want to do that now?";

}  // namespace vantrel
