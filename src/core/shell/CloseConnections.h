#pragma once
// The orderly shutdown of "E&xit": un-pair this group's tethering peers in passes, stop the
// remote-method service, and decide whether the process must be ended at once.
#include <functional>
#include <string>

#include "core/platform/Clock.h"
#include "core/shell/Tethering.h"

namespace vantrel {

struct TCloseConnectionsSteps {
  std::function<void()> ProcessMessages;              // let the UI thread handle pending messages
  std::function<void(const std::string&)> LogTether;  // AddTetherMessage
  std::function<void()> StopServer;                   // may throw
  std::function<void()> ForceExit;                    // hide the tray icon, end the process now
};

// Returns true when the main window may close normally (ForceExit was not called).
bool CloseConnections(ITetheringManager& manager, const std::string& group, IClock& clock,
                      const TCloseConnectionsSteps& steps);

}  // namespace vantrel
