// Release-time benchmark (not a test): how long a held jog key outlives its client, over real
// sockets, on the native server (VantrelServerSim, real clock; it prints every key event) or, with
// --wine, on VantrelProServer.exe under Wine typing into the stand-in (whose key log is read every
// 2 ms; run it through bench/keys/wine-jog-release.sh). Key events are time-stamped as they are
// seen. Figures, in one run:
//   baseline: MouseUp (the client lifts its finger)           - the reference
//   kill:     the client process is killed (SIGKILL)          - goal <= 0.1 s
//   link cut: the client's veth link goes down (needs root)   - goal <= JogHoldSeconds + 0.5 s
//   REST:     a REST press and then no further call           - goal <= JogHoldSeconds + 0.5 s
// Each is the median of ROUNDS rounds.
//
//   bench_jog_release [ROUNDS=3] [JOG_HOLD_SECONDS=5] [--wine]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KeyWatch.h"
#include "core/methods/ServerConnectionDM.h"
#include "server/ServerIds.h"
#include "support/ChildProcess.h"
#include "support/LoopbackHttp.h"
#include "support/NetnsPeer.h"
#include "wine/WineConsts.h"

using namespace vantrel;
using bench::Clock;
using bench::Median;
using bench::Seconds;
using bench::TKeyWatch;
using bench::TSimKeys;

namespace {

const std::string Id = "BENCH-JOG-DEVICE";
int TcpPort = 24330, HttpPort = 24888;

// The stand-in's key log ("<ms> key down 27", hexadecimal), read every 2 ms.
class TStandInKeys : public TKeyWatch {
 public:
  explicit TStandInKeys(std::string path) : FPath(std::move(path)), FThread([this] { Run(); }) {}
  ~TStandInKeys() override {
    FStop = true;
    FThread.join();
  }

 private:
  void Run() {
    size_t done = 0;
    std::string pending;
    while (!FStop) {
      std::ifstream in(FPath, std::ios::binary);
      in.seekg(std::streamoff(done));
      std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      done += chunk.size();
      pending += chunk;
      for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
        std::istringstream ls(pending.substr(0, nl));
        unsigned long t;
        std::string kind, what;
        unsigned key = 0;
        ls >> t >> kind >> what;
        if (kind == "event" && what == "foreground") SetReady();
        if (kind == "key" && (ls >> std::hex >> key)) Add(what + " " + std::to_string(key));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::string FPath;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

void Report(const char* what, const std::vector<double>& v, double goal) {
  double m = Median(v);
  if (m < 0) {
    std::printf("%-26s not measured\n", what);
    return;
  }
  std::printf("%-26s %8.3f s  (goal <= %.1f s: %s; rounds:", what, m, goal, m <= goal ? "met" : "MISSED");
  for (double x : v) std::printf(" %.3f", x);
  std::printf(")\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool wine = std::erase(args, "--wine") > 0;
  int rounds = args.size() > 0 ? std::stoi(args[0]) : 3;
  int hold = args.size() > 1 ? std::stoi(args[1]) : 5;
  auto root = std::filesystem::temp_directory_path() / ("jog-bench-" + std::to_string(getpid()));
  std::unique_ptr<test::TChildProcess> server, standIn;
  std::unique_ptr<TKeyWatch> keys;
  const char* serverName = "VantrelServerSim";
  if (!wine) {
    auto iniDir = root / "ProgramData" / "Quorvik" / "VantrelQXServer";
    std::filesystem::create_directories(iniDir);
    std::ofstream(iniDir / "VantrelProServer.ini") << "[Settings]\nJogHoldSeconds=" << hold << "\n";
    server = std::make_unique<test::TChildProcess>(std::vector<std::string>{
        VANTREL_SERVER_SIM, "--port", std::to_string(TcpPort), "--http-port", std::to_string(HttpPort), "--root",
        root.string(), "--approve", Id, "--answer-prompts", "no", "--paused"});
    keys = std::make_unique<TSimKeys>(*server);
  } else {
    // The Wine session's environment (bench/keys/wine-jog-release.sh): WINEPREFIX and the Windows build.
    const char* prefix = std::getenv("WINEPREFIX");
    const char* build = std::getenv("VANTREL_WINDOWS_BUILD_DIR");
    if (!prefix || !build) {
      std::fprintf(stderr, "--wine needs WINEPREFIX and VANTREL_WINDOWS_BUILD_DIR (bench/keys/wine-jog-release.sh)\n");
      return 2;
    }
    serverName = "VantrelProServer.exe under Wine";
    TcpPort = 330;
    HttpPort = 8888;
    auto iniDir = std::filesystem::path(prefix) / "drive_c" / "ProgramData" / "Quorvik" / "VantrelQXServer";
    std::filesystem::remove_all(iniDir);
    std::filesystem::create_directories(iniDir);
    std::ofstream(iniDir / "VantrelProServer.ini") << "[Settings]\r\nJogHoldSeconds=" << hold << "\r\n[Devices]\r\n"
                                                   << Id << "=" << Id << "\r\n";
    std::filesystem::create_directories(root);
    std::string log = (root / "standin-keys.log").string();
    std::string w = build;
    standIn = std::make_unique<test::TChildProcess>(
        std::vector<std::string>{"wine", w + "/src/standin/VantrelStandIn.exe", "--log", "Z:" + log});
    server =
        std::make_unique<test::TChildProcess>(std::vector<std::string>{"wine", w + "/src/server/VantrelProServer.exe"});
    for (int i = 0; i < 300; ++i) {  // until both ports answer
      int a = socket(AF_INET, SOCK_STREAM, 0), b = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in t{}, h{};
      t.sin_family = h.sin_family = AF_INET;
      t.sin_addr.s_addr = h.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      t.sin_port = htons(TcpPort);
      h.sin_port = htons(HttpPort);
      bool up = connect(a, reinterpret_cast<sockaddr*>(&t), sizeof t) == 0 &&
                connect(b, reinterpret_cast<sockaddr*>(&h), sizeof h) == 0;
      close(a);
      close(b);
      if (up) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    keys = std::make_unique<TStandInKeys>(log);
    // The stand-in takes the activation, so the injected keys reach it.
    test::TChildProcess({"wine", w + "/tests/wine/driver/VantrelWineDriver.exe", "post", "ThunderRT6FormDC",
                         "Vantrel Control Software", std::to_string(wine::SI_FOREGROUND), "0", "0"})
        .Wait();
  }
  if (!keys->WaitReady()) {
    std::fprintf(stderr, "%s did not start\n", serverName);
    return 1;
  }
  std::printf("%s, JogHoldSeconds=%d, %d rounds each\n", serverName, hold, rounds);
  std::vector<double> mouseUp, killed, cut, rest;

  for (int r = 0; r < rounds; ++r) {
    // Baseline: press, then MouseUp on the same connection.
    {
      TClientModule1 m;
      m.SetHost("127.0.0.1");
      m.SetPort(TcpPort);
      size_t mark = keys->Mark();
      m.dtmdlServerMethods()->MouseDownPosX(Id);
      keys->Wait("down 39", mark);
      auto t0 = Clock::now();
      m.dtmdlServerMethods()->MouseUp(Id);
      if (auto at = keys->Wait("up 39", mark)) mouseUp.push_back(Seconds(*at - t0));
    }
    // Kill: the client tool holds the key with its connection open and is killed.
    {
      size_t mark = keys->Mark();
      test::TChildProcess client({VANTREL_CLIENT_CLI, "--host", "127.0.0.1", "--port", std::to_string(TcpPort),
                                  "--stay", "MouseDownPosX", Id});
      if (client.ReadLine() == "called" && keys->Wait("down 39", mark)) {
        auto t0 = Clock::now();
        client.Kill();
        if (auto at = keys->Wait("up 39", mark)) killed.push_back(Seconds(*at - t0));
      }
    }
    // Link cut: a client in its own network namespace; its veth link goes down.
    if (test::TNetnsPeer::Unavailable().empty()) {
      test::TNetnsPeer peer;
      auto m = std::make_unique<TClientModule1>();
      m->SetHost(peer.HostAddress());
      m->SetPort(TcpPort);
      size_t mark = keys->Mark();
      peer.Run([&] { m->dtmdlServerMethods()->MouseDownPosY(Id); });
      if (keys->Wait("down 38", mark)) {
        auto t0 = Clock::now();
        peer.Cut();
        if (auto at = keys->Wait("up 38", mark)) cut.push_back(Seconds(*at - t0));
      }
      m.release();  // its socket leads nowhere
    }
    // REST: a press, then silence.
    {
      size_t mark = keys->Mark();
      std::string resp = test::HttpOnce(HttpPort, "GET", "/datasnap/rest/TdtmdlServerMethods/MouseDownNegX/" + Id);
      auto t0 = Clock::now();
      if (resp.find(" 200 ") != std::string::npos)
        if (auto at = keys->Wait("up 37", mark)) rest.push_back(Seconds(*at - t0));
    }
  }

  Report("baseline: MouseUp", mouseUp, 0.1);
  Report("release after kill", killed, 0.1);
  if (!test::TNetnsPeer::Unavailable().empty())
    std::printf("%-26s skipped: %s\n", "release after link cut", test::TNetnsPeer::Unavailable().c_str());
  else Report("release after link cut", cut, hold + 0.5);
  Report("release after REST silence", rest, hold + 0.5);
  keys.reset();
  if (wine) {
    // The tray's Exit, so the server ends as it would for the operator.
    test::TChildProcess(
        {"wine", std::string(std::getenv("VANTREL_WINDOWS_BUILD_DIR")) + "/tests/wine/driver/VantrelWineDriver.exe",
         "post", "TfrmServerMain", "*", std::to_string(wine::WM_COMMAND_), std::to_string(mnuExitId), "0"})
        .Wait();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    standIn->Kill(SIGTERM);
    standIn.reset();
  }
  server.reset();
  std::filesystem::remove_all(root);
  return 0;
}
