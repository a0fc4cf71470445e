// Release-time benchmark (not a test): how long a held jog key outlives its client, on the native
// server (VantrelServerSim, real clock) over real sockets. The server prints every key event; this
// program time-stamps them as they arrive. Figures, in one run:
//   baseline: MouseUp (the client lifts its finger)           - the reference
//   kill:     the client process is killed (SIGKILL)          - goal <= 0.1 s
//   link cut: the client's veth link goes down (needs root)   - goal <= JogHoldSeconds + 0.5 s
//   REST:     a REST press and then no further call           - goal <= JogHoldSeconds + 0.5 s
// Each is the median of ROUNDS rounds.
//
//   bench_jog_release [ROUNDS=3] [JOG_HOLD_SECONDS=5]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/datasnap/ServerConnectionDM.h"
#include "unit/NetnsPeer.h"

extern char** environ;

using namespace vantrel;
using Clock = std::chrono::steady_clock;

namespace {

const std::string Id = "BENCH-JOG-DEVICE";
constexpr int TcpPort = 24330, HttpPort = 24888;

// A child process with its standard input and output on pipes.
struct TChild {
  pid_t Pid = -1;
  int In = -1, Out = -1;
  explicit TChild(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    if (posix_spawn(&Pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn " + args[0]);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    In = in[1];
    Out = out[0];
  }
  std::string ReadLine() {
    std::string line;
    char c;
    while (read(Out, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  void Kill(int sig = SIGKILL) {
    if (Pid <= 0) return;
    kill(Pid, sig);
    waitpid(Pid, nullptr, 0);
    Pid = -1;
  }
  ~TChild() {
    Kill(SIGTERM);
    close(In);
    close(Out);
  }
};

// The server's key events as they arrive: "KEY down 39" / "KEY up 39".
class TKeyWatch {
 public:
  explicit TKeyWatch(TChild& server) : FThread([this, &server] {
    for (;;) {
      std::string line = server.ReadLine();
      if (line.empty()) {
        std::lock_guard<std::mutex> g(FLock);
        FEnded = true;
        FWake.notify_all();
        return;
      }
      std::lock_guard<std::mutex> g(FLock);
      if (line.rfind("LISTENING", 0) == 0) FListening = true;
      if (line.rfind("KEY ", 0) == 0) FEvents.push_back({line.substr(4), Clock::now()});
      FWake.notify_all();
    }
  }) {}
  ~TKeyWatch() { FThread.detach(); }
  bool WaitListening() {
    std::unique_lock<std::mutex> g(FLock);
    return FWake.wait_for(g, std::chrono::seconds(20), [this] { return FListening || FEnded; }) && FListening;
  }
  size_t Mark() {
    std::lock_guard<std::mutex> g(FLock);
    return FEvents.size();
  }
  // The time of the first event "down 39" / "up 39" after the mark; nullopt after 30 s.
  std::optional<Clock::time_point> Wait(const std::string& what, size_t mark) {
    std::unique_lock<std::mutex> g(FLock);
    std::optional<Clock::time_point> at;
    FWake.wait_for(g, std::chrono::seconds(30), [&] {
      for (size_t i = mark; i < FEvents.size(); ++i)
        if (FEvents[i].first == what) {
          at = FEvents[i].second;
          return true;
        }
      return FEnded;
    });
    return at;
  }

 private:
  std::mutex FLock;
  std::condition_variable FWake;
  std::vector<std::pair<std::string, Clock::time_point>> FEvents;
  bool FListening = false, FEnded = false;
  std::thread FThread;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Rest(const std::string& path) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(HttpPort);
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

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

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
  int rounds = argc > 1 ? std::stoi(argv[1]) : 3;
  int hold = argc > 2 ? std::stoi(argv[2]) : 5;
  auto root = std::filesystem::temp_directory_path() / ("jog-bench-" + std::to_string(getpid()));
  auto iniDir = root / "ProgramData" / "Quorvik" / "VantrelQXServer";
  std::filesystem::create_directories(iniDir);
  std::ofstream(iniDir / "VantrelProServer.ini") << "[Settings]\nJogHoldSeconds=" << hold << "\n";

  TChild server({VANTREL_SERVER_SIM, "--port", std::to_string(TcpPort), "--http-port", std::to_string(HttpPort),
                 "--root", root.string(), "--approve", Id, "--answer-prompts", "no", "--paused"});
  TKeyWatch keys(server);
  if (!keys.WaitListening()) {
    std::fprintf(stderr, "VantrelServerSim did not start\n");
    return 1;
  }
  std::printf("VantrelServerSim, JogHoldSeconds=%d, %d rounds each\n", hold, rounds);
  std::vector<double> mouseUp, killed, cut, rest;

  for (int r = 0; r < rounds; ++r) {
    // Baseline: press, then MouseUp on the same connection.
    {
      TClientModule1 m;
      m.SetHost("127.0.0.1");
      m.SetPort(TcpPort);
      size_t mark = keys.Mark();
      m.dtmdlServerMethods()->MouseDownPosX(Id);
      keys.Wait("down 39", mark);
      auto t0 = Clock::now();
      m.dtmdlServerMethods()->MouseUp(Id);
      if (auto at = keys.Wait("up 39", mark)) mouseUp.push_back(Seconds(*at - t0));
    }
    // Kill: the client tool holds the key with its connection open and is killed.
    {
      size_t mark = keys.Mark();
      TChild client({VANTREL_CLIENT_CLI, "--host", "127.0.0.1", "--port", std::to_string(TcpPort), "--stay",
                     "MouseDownPosX", Id});
      if (client.ReadLine() == "called" && keys.Wait("down 39", mark)) {
        auto t0 = Clock::now();
        client.Kill();
        if (auto at = keys.Wait("up 39", mark)) killed.push_back(Seconds(*at - t0));
      }
    }
    // Link cut: a client in its own network namespace; its veth link goes down.
    if (test::TNetnsPeer::Unavailable().empty()) {
      test::TNetnsPeer peer;
      auto m = std::make_unique<TClientModule1>();
      m->SetHost(peer.HostAddress());
      m->SetPort(TcpPort);
      size_t mark = keys.Mark();
      peer.Run([&] { m->dtmdlServerMethods()->MouseDownPosY(Id); });
      if (keys.Wait("down 38", mark)) {
        auto t0 = Clock::now();
        peer.Cut();
        if (auto at = keys.Wait("up 38", mark)) cut.push_back(Seconds(*at - t0));
      }
      m.release();  // its socket leads nowhere
    }
    // REST: a press, then silence.
    {
      size_t mark = keys.Mark();
      std::string resp = Rest("/datasnap/rest/TdtmdlServerMethods/MouseDownNegX/" + Id);
      auto t0 = Clock::now();
      if (resp.find(" 200 ") != std::string::npos)
        if (auto at = keys.Wait("up 37", mark)) rest.push_back(Seconds(*at - t0));
    }
  }

  Report("baseline: MouseUp", mouseUp, 0.1);
  Report("release after kill", killed, 0.1);
  if (!test::TNetnsPeer::Unavailable().empty())
    std::printf("%-26s skipped: %s\n", "release after link cut", test::TNetnsPeer::Unavailable().c_str());
  else
    Report("release after link cut", cut, hold + 0.5);
  Report("release after REST silence", rest, hold + 0.5);
  server.Kill(SIGTERM);
  std::filesystem::remove_all(root);
  return 0;
}
