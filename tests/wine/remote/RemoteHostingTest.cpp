// The hosting of the remote methods in the Windows server: connection notices in the Diagnostics
// window, the job picture for a client, and a start-up port that is already taken.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <future>

#include "WineHarness.h"
#include "WineConsts.h"
#include "core/methods/ServerConnectionDM.h"
#include "server/ServerIds.h"

using namespace vantrel;
using namespace vantrel::wine;

namespace {

TWineSession& W() { return TWineSession::Get(); }

bool LogHas(const std::string& text) {
  auto lines = W().ListBoxLines("TfrmDiagnostics", "Diagnostics");
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(": " + text) != std::string::npos; });
}

}  // namespace

TEST(RemoteHosting, ClientsAreLoggedAndGetTheJobPicture) {
  W().ResetServerSettings();
  TWineProcess standIn(W().Exe("src/standin/VantrelStandIn.exe"), {});
  ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", "Vantrel Control Software", 20000));
  TWineProcess server(W().Exe("src/server/VantrelProServer.exe"), {"-diag"});
  ASSERT_TRUE(WaitUntil([] { return TcpPortOpen(330) && TcpPortOpen(8888); }, 30000));
  {
    TClientModule1 visitor;  // a client that connects, calls and leaves
    visitor.SetHost("127.0.0.1");
    visitor.SetPort(330);
    EXPECT_EQ(visitor.dtmdlServerMethods()->GetServerVersion(), 1);
  }
  EXPECT_TRUE(WaitUntil([] { return LogHas("Connected") && LogHas("Disconnected"); }, 10000))
      << "Diagnostics log lacks the connection notices";

  const std::string id = "0A1B2C3D-0000-4000-8000-00000000ABCD";
  TClientModule1 module;
  module.SetHost("127.0.0.1");
  module.SetPort(330);
  auto reg = std::async(std::launch::async, [&] { module.dtmdlServerMethods()->RegisterDevice(id); });
  EXPECT_FALSE(W().ClickBox("has requested approval", 6, 20000).empty());
  reg.get();
  std::string crc;
  const TBytes* picture = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        crc.clear();
        picture = module.dtmdlServerMethods()->GetJobProgress(id, crc);
        return picture->size() > 54;
      },
      10000));
  EXPECT_EQ((*picture)[0], 'B');
  std::string same = crc;
  // A still picture (no job running) keeps its checksum: nothing travels.
  EXPECT_TRUE(module.dtmdlServerMethods()->GetJobProgress(id, same)->empty());
  EXPECT_EQ(same, crc);

  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
  EXPECT_EQ(server.Wait(15000), 0);
}

TEST(RemoteHosting, TakenPortShowsTheErrorAndTheProgramRunsOn) {
  W().ResetServerSettings();
  // Occupy port 330 on every address, as another program would.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(330);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  listen(s, 4);

  TWineProcess server(W().Exe("src/server/VantrelProServer.exe"), {});
  std::string box = W().ClickBox("", 1, 20000);
  EXPECT_FALSE(box.empty()) << "no error box";
  ASSERT_TRUE(W().WaitWindow("TfrmServerMain", "*", 10000));
  EXPECT_TRUE(server.Running());
  close(s);
  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
  EXPECT_EQ(server.Wait(15000), 0);
}
