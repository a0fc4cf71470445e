// Held jog keys never outlive their client, through the Windows server under Wine against the
// stand-in and its key log: a killed client, a client whose link is cut, a REST press with no
// further call, MouseUp while another client's custom command is typing, and commands that type
// refused over TCP and REST while a jog key is held; and a connection whose link is cut is ended by
// the keep-alive probes. The server runs with JogHoldSeconds=2 to keep the run short.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "ServerClient.h"
#include "WineConsts.h"
#include "WineHarness.h"
#include "core/base/Exceptions.h"
#include "server/ServerIds.h"
#include "support/ChildProcess.h"
#include "support/LoopbackHttp.h"
#include "support/NetnsPeer.h"

using namespace vantrel;
using namespace vantrel::wine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int HoldSeconds = 2;
const char* MainTitle = "Vantrel Control Software";
const std::string Id = "0A1B2C3D-0000-4000-8000-00000000JOG1";

TWineSession& W() { return TWineSession::Get(); }

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct TKey {
  bool Down;
  unsigned Key;
};

// The server and the stand-in, started once for the suite.
class JogSafety : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    W().ResetServerSettings();
    std::string ini = W().UnixPath(ServerIniPath);
    std::filesystem::create_directories(std::filesystem::path(ini).parent_path());
    std::ofstream(ini) << "[Settings]\r\nJogHoldSeconds=" << HoldSeconds << "\r\n[Devices]\r\n"
                       << Id << "=" << Id << "\r\n";
    Log = W().StateDir() + "/jog-safety-keys.log";
    std::filesystem::remove(Log);
    StandIn = new TWineProcess(W().Exe("src/standin/VantrelStandIn.exe"), {"--log", "Z:" + Log});
    ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", MainTitle, 20000));
    Server = new TWineProcess(W().Exe("src/server/VantrelProServer.exe"), {"-diag"});
    ASSERT_TRUE(WaitUntil([] { return TcpPortOpen(330) && TcpPortOpen(8888); }, 30000));
    // The Diagnostics window takes the activation when it appears; each test hands it back after.
    ASSERT_TRUE(W().WaitWindow("TfrmDiagnostics", "Diagnostics", 15000));
  }
  static void TearDownTestSuite() {
    if (Server) {
      W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
      Server->Wait(15000);
    }
    if (StandIn) {
      W().Post("ThunderRT6FormDC", MainTitle, WM_CLOSE_);
      StandIn->Wait(10000);
    }
    delete Server;
    delete StandIn;
    Server = StandIn = nullptr;
  }
  void SetUp() override {
    // The server's windows may hold the activation: give it back to the stand-in.
    size_t before = Count("event foreground");
    ASSERT_TRUE(W().Post("ThunderRT6FormDC", MainTitle, SI_FOREGROUND));
    ASSERT_TRUE(WaitUntil([&] { return Count("event foreground") > before; }, 5000));
    FMark = Keys().size();
  }

  static std::vector<std::string> Lines() { return FileLines(Log); }
  static size_t Count(const std::string& what) {
    size_t n = 0;
    for (auto& l : Lines()) n += l.find(what) != std::string::npos;
    return n;
  }
  static std::vector<TKey> Keys() {
    std::vector<TKey> k;
    for (const TStandInKey& e : StandInKeys(Log)) k.push_back({e.Down, e.Key});
    return k;
  }
  // Whether the key has gone down (or up) since the test began.
  bool Seen(bool down, unsigned key) {
    auto k = Keys();
    for (size_t i = FMark; i < k.size(); ++i)
      if (k[i].Down == down && k[i].Key == key) return true;
    return false;
  }
  // Waits for the key's release and returns the seconds it took from t0 (-1: not within 15 s).
  double ReleaseAfter(unsigned key, Clock::time_point t0) {
    if (!WaitUntil([&] { return Seen(false, key); }, 15000)) return -1;
    return Since(t0);
  }
  static bool DiagnosticsHas(const std::string& text) {
    for (auto& l : W().ListBoxLines("TfrmDiagnostics", "Diagnostics"))
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  static inline std::string Log;
  static inline TWineProcess* StandIn = nullptr;
  static inline TWineProcess* Server = nullptr;
  size_t FMark = 0;
};

}  // namespace

TEST_F(JogSafety, KilledClientReleasesAtOnce) {
  // The client tool holds its connection open after the call until it is killed.
  test::TChildProcess client(
      {VANTREL_CLIENT_CLI, "--host", "127.0.0.1", "--port", "330", "--stay", "MouseDownPosX", Id});
  EXPECT_EQ(client.ReadLine(), "called");
  EXPECT_TRUE(WaitUntil([&] { return Seen(true, 0x27); }, 5000));
  auto t0 = Clock::now();
  client.Kill();
  double s = ReleaseAfter(0x27, t0);
  std::printf("release after kill: %.3f s\n", s);
  EXPECT_GE(s, 0);
  EXPECT_LT(s, HoldSeconds - 0.5) << "released by the hold limit, not by the connection's end";
}

// A connection whose peer vanished without a word is ended by the keep-alive probes (under Wine
// about 10 s after the cut, the host's probes being 1 s apart), so its slot is free again; new
// clients are served all along.
TEST_F(JogSafety, CutConnectionEndsByKeepAlive) {
  if (std::string why = test::TNetnsPeer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  auto disconnects = [] {
    size_t n = 0;
    for (auto& l : W().ListBoxLines("TfrmDiagnostics", "Diagnostics")) n += l.find("Disconnected") != std::string::npos;
    return n;
  };
  test::TNetnsPeer peer;
  auto client = ServerClient(peer.HostAddress());
  int version = 0;
  peer.Run([&] { version = client->dtmdlServerMethods()->GetServerVersion(); });
  EXPECT_EQ(version, 1);
  const size_t before = disconnects();
  auto t0 = Clock::now();
  peer.Cut();
  ASSERT_TRUE(WaitUntil([&] { return disconnects() > before; }, 25000)) << "the cut connection was not ended";
  double s = Since(t0);
  std::printf("cut connection ended after: %.3f s\n", s);
  EXPECT_LE(s, 14.0);  // about 10 s, and the time it takes to read the window
  EXPECT_EQ(ServerClient()->dtmdlServerMethods()->GetServerVersion(), 1);
  client.release();  // its socket leads nowhere now
}

TEST_F(JogSafety, CutClientIsReleasedByTheHoldLimit) {
  if (std::string why = test::TNetnsPeer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  test::TNetnsPeer peer;
  auto client = ServerClient(peer.HostAddress());
  peer.Run([&] { client->dtmdlServerMethods()->MouseDownPosY(Id); });
  ASSERT_TRUE(WaitUntil([&] { return Seen(true, 0x26); }, 5000));
  auto t0 = Clock::now();
  peer.Cut();
  double s = ReleaseAfter(0x26, t0);
  std::printf("release after link cut: %.3f s (JogHoldSeconds=%d)\n", s, HoldSeconds);
  EXPECT_GE(s, HoldSeconds - 0.5);  // not before the limit: nothing else noticed the cut
  EXPECT_LE(s, HoldSeconds + 3.0);
  EXPECT_TRUE(WaitUntil([] { return DiagnosticsHas("Up arrow released: no call from its client for 2 s"); }, 5000));
  client.release();  // its socket leads nowhere now
}

TEST_F(JogSafety, QuietRestPressIsReleasedByTheHoldLimit) {
  std::string r = test::HttpOnce(8888, "GET", "/datasnap/rest/TdtmdlServerMethods/MouseDownNegX/" + Id);
  auto t0 = Clock::now();
  ASSERT_NE(r.find(" 200 "), std::string::npos) << r;
  ASSERT_TRUE(WaitUntil([&] { return Seen(true, 0x25); }, 5000));
  double s = ReleaseAfter(0x25, t0);
  std::printf("release after REST silence: %.3f s (JogHoldSeconds=%d)\n", s, HoldSeconds);
  EXPECT_GE(s, HoldSeconds - 0.5);
  EXPECT_LE(s, HoldSeconds + 3.0);
}

TEST_F(JogSafety, MouseUpDuringAnotherClientsCustomCommandReturnsAtOnce) {
  auto jogger = ServerClient(), typer = ServerClient();
  const std::string text = "ABDEFGHILMNOPQRSTUVW";  // 20 characters, none a command of the stand-in
  auto typing = std::async(std::launch::async, [&] { typer->dtmdlServerMethods()->ExecuteCustomCommand(Id, text); });
  ASSERT_TRUE(WaitUntil([&] { return Seen(true, 'E'); }, 10000));  // the fourth character

  auto t0 = Clock::now();
  std::string refused;
  try {
    jogger->dtmdlServerMethods()->MouseDownNegZ(Id);
  } catch (const Exception& e) {
    refused = e.Message();
  }
  double pressSeconds = Since(t0);
  t0 = Clock::now();
  jogger->dtmdlServerMethods()->MouseUp(Id);
  double mouseUpSeconds = Since(t0);
  std::printf("press refused after %.3f s, MouseUp returned after %.3f s during the command\n", pressSeconds,
              mouseUpSeconds);
  EXPECT_EQ(refused, "Remote error: Another command is running; jog refused");
  EXPECT_LT(pressSeconds, 1.0);
  EXPECT_LT(mouseUpSeconds, 1.0);
  EXPECT_TRUE(WaitUntil([&] { return Seen(false, 0x25); }, 2000));  // MouseUp's Left arrow release
  EXPECT_FALSE(Seen(true, 0x22));                                   // the refused press sent nothing
  EXPECT_FALSE(Seen(true, 'W')) << "the command had ended before the release";
  ASSERT_EQ(typing.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  typing.get();
  EXPECT_TRUE(WaitUntil([&] { return Seen(false, 'W'); }, 5000));  // the command typed on to its end
}

TEST_F(JogSafety, TypingCommandsAreRefusedOverTcpAndRestWhileAJogKeyIsHeld) {
  auto holder = ServerClient(), other = ServerClient();
  holder->dtmdlServerMethods()->MouseDownPosX(Id);
  ASSERT_TRUE(WaitUntil([&] { return Seen(true, 0x27); }, 5000));
  std::string refused;
  try {
    other->dtmdlServerMethods()->ExecuteCustomCommand(Id, "ABE");
  } catch (const Exception& e) {
    refused = e.Message();
  }
  EXPECT_EQ(refused, "Remote error: A jog key is held; command refused");
  std::string r = test::HttpOnce(8888, "GET", "/datasnap/rest/TdtmdlServerMethods/PressEnter/" + Id);
  EXPECT_NE(r.find("{\"error\":\"A jog key is held; command refused\"}"), std::string::npos) << r;
  holder->dtmdlServerMethods()->MouseUp(Id);
  ASSERT_TRUE(WaitUntil([&] { return Seen(false, 0x27); }, 2000));
  other->dtmdlServerMethods()->PressEnter(Id);  // nothing held: obeyed
  EXPECT_TRUE(WaitUntil([&] { return Seen(true, 0x0D); }, 2000));
  EXPECT_FALSE(Seen(true, 'A'));
  EXPECT_FALSE(Seen(true, 'B'));
  EXPECT_TRUE(WaitUntil([] { return DiagnosticsHas("[ABE] refused: a jog key is held"); }, 5000));
}
