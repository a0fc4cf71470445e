// The start-up of the server core, shared by both server programs: the settings (the hold limit
// among them) are read whatever happens to the service port, and a port that is taken leaves a
// stopped hosting module for the Properties dialog to start elsewhere.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "core/base/IniFile.h"
#include "core/serverbase/SettingsSchema.h"
#include "serversim/SimServerRig.h"
#include "sim/SimClock.h"
#include "unit/TempDir.h"

using namespace vantrel;

namespace {

// A TCP port held open on every address, as another program would hold it.
class TTakenPort {
 public:
  TTakenPort() {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof a;
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(FSocket, 1) != 0 ||
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("cannot hold a port");
    FPort = ntohs(a.sin_port);
  }
  ~TTakenPort() { close(FSocket); }
  int Port() const { return FPort; }

 private:
  int FSocket = -1;
  int FPort = 0;
};

}  // namespace

TEST(ServerStartUp, SettingsAreReadWhateverHappensToThePort) {
  TTakenPort taken;
  struct TCase {
    const char* Name;
    std::optional<int> Port;  // none: ServerIni::Port, which names the taken port
    bool Starts;
  };
  for (const TCase& c : {TCase{"free port", 0, true}, TCase{"taken port from the settings", std::nullopt, false},
                         TCase{"taken port given", taken.Port(), false}}) {
    SCOPED_TRACE(c.Name);
    test::TTempDir dir;
    TVirtualClock clock;
    TSimPrompts prompts;
    TSimServerRig rig(clock, prompts, dir.Str(), "SHOPPC");
    rig.Roles.HttpPort = 0;
    {
      TIniFile ini(rig.SettingsFileName());
      WriteValue(ini, ServerIni::Port, taken.Port());
      WriteValue(ini, ServerIni::JogHoldSeconds, 9);
      WriteValue(ini, ServerIni::SwapXY, true);
      WriteValue(ini, ServerIni::BroadcastProgress, false);
      WriteValue(ini, ServerIni::KeyPadClassName, "TPadForm");
      WriteValue(ini, ServerIni::KeyPadWindowText, "Pad");
    }
    if (c.Starts) {
      rig.Start(c.Port);
    } else {
      EXPECT_THROW(rig.Start(c.Port), std::exception);
    }
    EXPECT_EQ(rig.Running.Get(ServerIni::JogHoldSeconds), 9);
    EXPECT_TRUE(rig.Running.Get(ServerIni::SwapXY));
    EXPECT_FALSE(rig.Running.Get(ServerIni::BroadcastProgress));
    EXPECT_EQ(rig.Running.Get(ServerIni::KeyPadClassName), "TPadForm");
    EXPECT_EQ(rig.Running.Get(ServerIni::KeyPadWindowText), "Pad");
    ASSERT_TRUE(rig.Hosting);
    EXPECT_EQ(rig.Hosting->IsStarted(), c.Starts);
    if (!c.Starts) EXPECT_EQ(rig.Hosting->Port(), taken.Port());
  }
}
