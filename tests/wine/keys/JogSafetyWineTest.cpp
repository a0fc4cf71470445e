// Held jog keys never outlive their client, through the Windows server under Wine against the
// stand-in and its key log: a killed client, a client whose link is cut, a REST press with no
// further call, and MouseUp while another client's custom command is typing; and a connection
// whose link is cut is ended by the keep-alive probes. The server runs with
// JogHoldSeconds=2 to keep the run short.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "WineHarness.h"
#include "core/base/Exceptions.h"
#include "core/datasnap/ServerConnectionDM.h"
#include "server/ServerIds.h"
#include "unit/NetnsPeer.h"

extern char** environ;

using namespace vantrel;
using namespace vantrel::wine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned WM_COMMAND_ = 0x0111;
constexpr unsigned WM_CLOSE_ = 0x0010;
constexpr unsigned SI_FOREGROUND = 0x8000 + 1;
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
    std::string ini = W().UnixPath("C:\\ProgramData\\Quorvik\\VantrelQXServer\\VantrelProServer.ini");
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

  static std::vector<std::string> Lines() {
    std::vector<std::string> out;
    std::istringstream in(ReadFile(Log));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  static size_t Count(const std::string& what) {
    size_t n = 0;
    for (auto& l : Lines()) n += l.find(what) != std::string::npos;
    return n;
  }
  static std::vector<TKey> Keys() {
    std::vector<TKey> k;
    for (auto& l : Lines()) {
      std::istringstream ls(l);
      unsigned long t;
      std::string kind, what;
      unsigned key = 0;
      ls >> t >> kind;
      if (kind != "key") continue;
      ls >> what >> std::hex >> key;
      k.push_back({what == "down", key});
    }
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

std::unique_ptr<TClientModule1> Client(const std::string& host = "127.0.0.1") {
  auto m = std::make_unique<TClientModule1>();
  m->SetHost(host);
  m->SetPort(330);
  return m;
}

// One REST request on a connection of its own; returns the whole response.
std::string Rest(const std::string& path) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(8888);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string resp;
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string req = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    (void)!write(s, req.data(), req.size());
    char buf[4096];
    ssize_t n;
    while ((n = read(s, buf, sizeof buf)) > 0) resp.append(buf, size_t(n));
  }
  close(s);
  return resp;
}

}  // namespace

TEST_F(JogSafety, KilledClientReleasesAtOnce) {
  std::vector<std::string> args = {VANTREL_CLIENT_CLI, "--host",        "127.0.0.1", "--port", "330",
                                   "--stay",           "MouseDownPosX", Id};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  EXPECT_EQ(line, "called");
  EXPECT_TRUE(WaitUntil([&] { return Seen(true, 0x27); }, 5000));
  auto t0 = Clock::now();
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(in[1]);
  close(out[0]);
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
  auto client = Client(peer.HostAddress());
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
  EXPECT_EQ(Client()->dtmdlServerMethods()->GetServerVersion(), 1);
  client.release();  // its socket leads nowhere now
}

TEST_F(JogSafety, CutClientIsReleasedByTheHoldLimit) {
  if (std::string why = test::TNetnsPeer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  test::TNetnsPeer peer;
  auto client = Client(peer.HostAddress());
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
  std::string r = Rest("/datasnap/rest/TdtmdlServerMethods/MouseDownNegX/" + Id);
  auto t0 = Clock::now();
  ASSERT_NE(r.find(" 200 "), std::string::npos) << r;
  ASSERT_TRUE(WaitUntil([&] { return Seen(true, 0x25); }, 5000));
  double s = ReleaseAfter(0x25, t0);
  std::printf("release after REST silence: %.3f s (JogHoldSeconds=%d)\n", s, HoldSeconds);
  EXPECT_GE(s, HoldSeconds - 0.5);
  EXPECT_LE(s, HoldSeconds + 3.0);
}

TEST_F(JogSafety, MouseUpDuringAnotherClientsCustomCommandReturnsAtOnce) {
  auto jogger = Client(), typer = Client();
  jogger->dtmdlServerMethods()->MouseDownPosZ(Id);
  ASSERT_TRUE(WaitUntil([&] { return Seen(true, 0x21); }, 5000));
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
  EXPECT_TRUE(WaitUntil([&] { return Seen(false, 0x21); }, 2000));
  EXPECT_FALSE(Seen(true, 0x22));  // the refused press sent nothing
  EXPECT_FALSE(Seen(true, 'W')) << "the command had ended before the release";
  ASSERT_EQ(typing.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  typing.get();
  EXPECT_TRUE(WaitUntil([&] { return Seen(false, 'W'); }, 5000));  // the command typed on to its end
}
