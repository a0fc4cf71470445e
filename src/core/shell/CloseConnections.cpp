#include "core/shell/CloseConnections.h"

#include <exception>

namespace vantrel {

bool CloseConnections(ITetheringManager& manager, const std::string& group, IClock& clock,
                      const TCloseConnectionsSteps& steps) {
  auto process = [&] {
    if (steps.ProcessMessages) steps.ProcessMessages();
  };
  if (manager.PairedManagerCount() > 0) steps.LogTether("Closing tether connections");

  for (int pass = 1; manager.PairedManagerCount() > 0; ++pass) {
    int skipped = 0;
    for (int p = manager.PairedManagerCount() - 1; p >= 0; --p) {
      process();
      try {
        if (manager.PeerProfileGroup(p) == group) manager.UnPair(p);
        else ++skipped;
      } catch (...) {
        // An error at one position (no peer profile there, un-pair refused) is ignored.
      }
    }
    int remaining = manager.PairedManagerCount();
    if (remaining != 0 && remaining == skipped) break;  // only other groups' peers are left
    if (pass >= 5) break;
    if (remaining != 0) clock.Sleep(100);
  }

  process();
  bool stopFailed = false;
  steps.LogTether("Stopping DS Server");
  try {
    steps.StopServer();
  } catch (const std::exception& e) {
    steps.LogTether(std::string("Error stopping DS Server: ") + e.what());
    stopFailed = true;
  }
  if (manager.PairedManagerCount() > 0 || stopFailed) {
    steps.LogTether("Forcing close...");
    steps.ForceExit();
    return false;
  }
  return true;
}

}  // namespace vantrel
