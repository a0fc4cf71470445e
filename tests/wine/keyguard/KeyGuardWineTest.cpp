// The key guard and the server's ways of ending, against the stand-in's key log:
// - the server killed outright (kill -9 of its Wine process, TerminateProcess) while a client holds
//   X+: the guard releases the key within 1 s, sends nothing but key-ups, and ends;
// - the orderly exit (tray Exit, WM_CLOSE from outside, the end of the Windows session): the log ends
//   "Stopping DS Server", the held key goes up once, the guard ends and adds no key event;
// - a guard killed on its own is replaced at once, which the Diagnostics and activity logs say once;
//   the new guard releases the held key when the server is killed;
// - a second instance refused by the mutex starts no guard and leaves the first one's alone;
// - $0406 with a stray lParam from outside runs nothing and the server goes on serving.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "ServerClient.h"
#include "WineConsts.h"
#include "WineHarness.h"
#include "core/serverbase/VantrelConsts.h"
#include "server/ServerIds.h"

using namespace vantrel;
using namespace vantrel::wine;
using Clock = std::chrono::steady_clock;

namespace {

const char* MainTitle = "Vantrel Control Software";
const std::string Id = "0A1B2C3D-0000-4000-8000-0000000GUARD";
constexpr unsigned RightArrow = 0x27;  // X+ with the swap flag off

TWineSession& W() { return TWineSession::Get(); }

struct TKey {
  bool Down;
  unsigned Key;
  unsigned long Ms = 0;  // the message's time (GetTickCount)
  bool operator==(const TKey& o) const { return Down == o.Down && Key == o.Key; }
};

struct TProcess {
  unsigned long Pid, Parent;
  int Windows, Visible;
};

// The running copies of the server's program (the server and its guard).
std::vector<TProcess> ServerProcesses() {
  std::vector<TProcess> out;
  std::istringstream in(W().Driver({"processes", "VantrelProServer.exe"}).Out);
  TProcess p{};
  while (in >> p.Pid >> p.Parent >> p.Windows >> p.Visible) out.push_back(p);
  return out;
}

class KeyGuard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Log = W().StateDir() + "/key-guard-keys.log";
    Echo = W().StateDir() + "/key-guard-log.txt";
    std::filesystem::remove(Log);
    setenv("VANTREL_DIAGNOSTICS_ECHO", ("Z:" + Echo).c_str(), 1);
    StandIn = new TWineProcess(W().Exe("src/standin/VantrelStandIn.exe"), {"--log", "Z:" + Log});
    ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", MainTitle, 20000));
  }
  static void TearDownTestSuite() {
    if (StandIn) {
      W().Post("ThunderRT6FormDC", MainTitle, WM_CLOSE_);
      StandIn->Wait(10000);
    }
    delete StandIn;
    StandIn = nullptr;
  }

  // A server with the test's device approved; returns once it serves and its guard runs.
  std::unique_ptr<TWineProcess> StartServer() {
    W().ResetServerSettings();
    std::string ini = W().UnixPath(ServerIniPath);
    std::filesystem::create_directories(std::filesystem::path(ini).parent_path());
    std::ofstream(ini) << "[Devices]\r\n" << Id << "=" << Id << "\r\n";
    std::filesystem::remove(Echo);
    auto server =
        std::make_unique<TWineProcess>(W().Exe("src/server/VantrelProServer.exe"), std::vector<std::string>{});
    EXPECT_TRUE(WaitUntil([] { return TcpPortOpen(330); }, 30000));
    EXPECT_TRUE(WaitUntil([] { return ServerProcesses().size() == 2; }, 5000)) << "no key guard";
    return server;
  }
  // The guard: the copy whose parent is the other; it has no window at all.
  static void ExpectOneInvisibleGuard() {
    auto ps = ServerProcesses();
    ASSERT_EQ(ps.size(), 2u);
    const TProcess& guard = ps[0].Parent == ps[1].Pid ? ps[0] : ps[1];
    const TProcess& server = &guard == &ps[0] ? ps[1] : ps[0];
    EXPECT_EQ(guard.Parent, server.Pid);
    EXPECT_EQ(guard.Windows, 0) << "the guard has a window";
    EXPECT_GT(server.Windows, 0);
  }
  // X+ held by a client that stays connected; the key's press is in the log.
  std::unique_ptr<TClientModule1> HoldXPlus() {
    size_t before = Count("event foreground");
    EXPECT_TRUE(W().Post("ThunderRT6FormDC", MainTitle, SI_FOREGROUND));
    EXPECT_TRUE(WaitUntil([&] { return Count("event foreground") > before; }, 5000));
    FMark = Keys().size();
    auto client = ServerClient();
    client->dtmdlServerMethods()->MouseDownPosX(Id);
    EXPECT_TRUE(WaitUntil([&] { return Since().size() == 1; }, 5000));
    return client;
  }

  static std::vector<std::string> Lines() { return FileLines(Log); }
  static size_t Count(const std::string& what) {
    size_t n = 0;
    for (auto& l : Lines()) n += l.find(what) != std::string::npos;
    return n;
  }
  static std::vector<TKey> Keys() {
    std::vector<TKey> k;
    for (const TStandInKey& e : StandInKeys(Log)) k.push_back({e.Down, e.Key, e.Ms});
    return k;
  }
  // The key events since HoldXPlus began.
  std::vector<TKey> Since() const {
    auto k = Keys();
    return std::vector<TKey>(k.begin() + std::min(FMark, k.size()), k.end());
  }
  // The key's first release since HoldXPlus began.
  std::optional<TKey> Released(unsigned key) const {
    for (const TKey& k : Since())
      if (!k.Down && k.Key == key) return k;
    return std::nullopt;
  }

  static inline std::string Log, Echo;
  static inline TWineProcess* StandIn = nullptr;
  size_t FMark = 0;
};

}  // namespace

TEST_F(KeyGuard, KilledServerHasTheHeldKeyReleasedWithinASecond) {
  // Each way returns the moment of the kill in the key log's clock when it knows it; otherwise 0,
  // and the test's own clock measures (which adds up to one look at the log, 50 ms).
  struct TWay {
    const char* Name;
    std::function<unsigned long(TWineProcess&)> Kill;
  };
  const TWay ways[] = {
      {"kill -9 of the Wine process",
       [](TWineProcess& s) {
         ::kill(s.Pid(), SIGKILL);
         return 0ul;
       }},
      {"TerminateProcess",
       [](TWineProcess&) {
         return std::stoul("0" + W().Driver({"terminate", "TfrmServerMain", "*"}).Out);
       }},
  };
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.Name);
    auto server = StartServer();
    ExpectOneInvisibleGuard();
    auto client = HoldXPlus();
    auto t0 = Clock::now();
    unsigned long killedMs = way.Kill(*server);
    ASSERT_TRUE(WaitUntil([&] { return Released(RightArrow).has_value(); }, 5000)) << "no key-up after the kill";
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (killedMs) s = (long(Released(RightArrow)->Ms) - long(killedMs)) / 1000.0;
    std::printf("key-up after %s: %.3f s\n", way.Name, s);
    EXPECT_LT(s, 1.0);
    EXPECT_TRUE(WaitUntil([&] { return !server->Running(); }, 5000));
    EXPECT_TRUE(WaitUntil([] { return ServerProcesses().empty(); }, 5000)) << "the guard did not end";
    std::vector<TKey> events = Since();
    for (size_t i = 1; i < events.size(); ++i) EXPECT_FALSE(events[i].Down) << "the guard pressed " << events[i].Key;
    client.release();  // its server is gone
  }
}

TEST_F(KeyGuard, AGuardThatEndsIsReplacedAndThatIsSaidOnce) {
  auto server = StartServer();
  ExpectOneInvisibleGuard();
  const std::string activity = W().UnixPath(ServerSettingsFolder) + "/Activity.log";
  auto guardPid = [] {
    auto ps = ServerProcesses();
    return ps.size() != 2 ? 0ul : ps[0].Parent == ps[1].Pid ? ps[0].Pid : ps[1].Pid;
  };
  const unsigned long first = guardPid();
  ASSERT_NE(first, 0ul);
  ASSERT_TRUE(W().Driver({"terminatepid", std::to_string(first)}).Ok());
  ASSERT_TRUE(WaitUntil([&] { return guardPid() != 0 && guardPid() != first; }, 5000)) << "no new guard";
  ExpectOneInvisibleGuard();
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_TRUE(WaitUntil([&] { return count(ReadFile(Echo), "Key guard ended; a new one was started") == 1; }, 5000))
      << ReadFile(Echo);
  EXPECT_TRUE(WaitUntil([&] { return count(ReadFile(activity), "key-guard restarted=yes") == 1; }, 5000))
      << ReadFile(activity);

  // The new guard does the old one's work.
  auto client = HoldXPlus();
  ::kill(server->Pid(), SIGKILL);
  EXPECT_TRUE(WaitUntil([&] { return Released(RightArrow).has_value(); }, 2000)) << "no key-up after the kill";
  EXPECT_TRUE(WaitUntil([] { return ServerProcesses().empty(); }, 5000)) << "the guard did not end";
  EXPECT_EQ(count(ReadFile(Echo), "Key guard ended"), 1u) << ReadFile(Echo);
  client.release();  // its server is gone
}

TEST_F(KeyGuard, OrderlyEndsLeaveNoGuardAndNoExtraKeyEvent) {
  struct TWay {
    const char* Name;
    std::function<void()> End;
  };
  const TWay ways[] = {
      {"tray Exit", [] { W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId); }},
      {"WM_CLOSE from outside", [] { W().Post("TfrmServerMain", "*", WM_CLOSE_); }},
      {"WM_CLOSE while the modal Custom commands window is open",
       [] {
         W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuCustomCommandsId);
         EXPECT_TRUE(W().WaitWindow("TfrmExtraCommands", "Custom commands", 10000));
         // The window took the keyboard: the exit's key-up would go to it, not to the stand-in.
         W().Driver({"foreground", "ThunderRT6FormDC", MainTitle});
         W().Post("TfrmServerMain", "*", WM_CLOSE_);
       }},
      {"end of the Windows session",
       [] {
         W().Driver({"send", "TfrmServerMain", "*", std::to_string(WM_QUERYENDSESSION_), "0", "0"});
         W().Post("TfrmServerMain", "*", WM_ENDSESSION_, 1);
       }},
  };
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.Name);
    auto server = StartServer();
    auto client = HoldXPlus();
    way.End();
    EXPECT_EQ(server->Wait(15000), 0);
    EXPECT_TRUE(WaitUntil([] { return ServerProcesses().empty(); }, 5000)) << "the guard outlived the exit";
    EXPECT_EQ(Since(), (std::vector<TKey>{{true, RightArrow}, {false, RightArrow}})) << ReadFile(Log);
    EXPECT_EQ(LastLine(ReadFile(Echo)), "Stopping DS Server") << ReadFile(Echo);
    client.release();
  }
}

TEST_F(KeyGuard, RefusedSecondInstanceAndStrayApprovalMessageLeaveTheServerAndItsGuardAlone) {
  auto server = StartServer();
  auto before = ServerProcesses();
  {
    TWineProcess second(W().Exe("src/server/VantrelProServer.exe"), {});
    EXPECT_NE(W().ClickBox("already running", IDOK_, 15000), "");
    EXPECT_EQ(second.Wait(10000), 0);
  }
  auto pids = [](const std::vector<TProcess>& ps) {
    std::set<unsigned long> out;
    for (const TProcess& p : ps) out.insert(p.Pid);
    return out;
  };
  EXPECT_EQ(pids(ServerProcesses()), pids(before)) << "a guard more, or the first one's ended";
  ExpectOneInvisibleGuard();

  // $0406 carries no data: one posted with a parameter by another program runs nothing. The
  // window still answers (a crashed server would hang under Wine's debugger or be gone).
  ASSERT_TRUE(W().Post("TfrmServerMain", "*", VQX_APPROVE_DEVICE, 0, 0x1234));
  auto answer = W().RunToEnd(W().Exe("tests/wine/driver/VantrelWineDriver.exe"),
                             {"send", "TfrmServerMain", "*", "0", "0", "0"}, 5000);
  ASSERT_TRUE(answer.Ok()) << "the server no longer answers after a stray $0406";
  // The same for the message that runs a worker's work on the UI thread: it names no work either.
  auto stray = W().RunToEnd(W().Exe("tests/wine/driver/VantrelWineDriver.exe"),
                            {"send", "VantrelUiDispatcher", "*", std::to_string(0x8000 + 0x22), "0", "4660"}, 5000);
  ASSERT_TRUE(stray.Ok()) << "the UI dispatcher's window cannot be reached";
  ASSERT_TRUE(server->Running());
  EXPECT_EQ(ServerClient()->dtmdlServerMethods()->GetServerVersion(), 1);

  W().Post("TfrmServerMain", "*", WM_CLOSE_);
  EXPECT_EQ(server->Wait(15000), 0);
  EXPECT_TRUE(WaitUntil([] { return ServerProcesses().empty(); }, 5000));
  EXPECT_EQ(LastLine(ReadFile(Echo)), "Stopping DS Server") << ReadFile(Echo);
}
