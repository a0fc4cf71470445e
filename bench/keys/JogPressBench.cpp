// Press-latency benchmark (not a test): how long a jog press takes from the client's send to the key
// event, on the native server (VantrelServerSim, real clock, real settings file; it prints every key
// event), over TCP on a connection that has already pressed and released for another device.
//   later:  a device's later presses                           - the reference
//   first:  a device's first call (the server notes the device's facts)
//                                                               - goal <= 1.5x later
// Both again while another process holds the settings file's lock and keeps it fresh (as a program
// in the middle of long changes would): goal first with the lock held <= 1.5x first without.
// Medians of ROUNDS devices, each with LATER later presses.
//
//   bench_jog_press [ROUNDS=5] [LATER=5]
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "KeyWatch.h"
#include "core/methods/ServerConnectionDM.h"

using namespace vantrel;
using bench::Clock;
using bench::Median;
using bench::Seconds;

namespace {

constexpr int TcpPort = 24331, HttpPort = 24889;
const std::string Warm = "BENCH-PRESS-WARM";

std::string DeviceId(const std::string& phase, int round) {
  return "BENCH-PRESS-" + phase + "-" + std::to_string(round);
}

struct TFigures {
  std::vector<double> First, Later;
};

// Per round: a new connection presses and releases for the warm device, then a device it has never
// named presses (its first call), releases, and presses and releases LATER times more.
TFigures Measure(bench::TKeyWatch& keys, const std::string& phase, int rounds, int later) {
  TFigures f;
  auto press = [&](TClientModule1& m, const std::string& id) -> double {
    size_t mark = keys.Mark();
    auto t0 = Clock::now();
    m.dtmdlServerMethods()->MouseDownPosX(id);
    auto at = keys.Wait("down 39", mark);
    m.dtmdlServerMethods()->MouseUp(id);
    keys.Wait("up 39", mark);
    return at ? Seconds(*at - t0) : -1;
  };
  for (int r = 0; r < rounds; ++r) {
    TClientModule1 m;
    m.SetHost("127.0.0.1");
    m.SetPort(TcpPort);
    press(m, Warm);
    const std::string id = DeviceId(phase, r);
    if (double s = press(m, id); s >= 0) f.First.push_back(s);
    for (int i = 0; i < later; ++i)
      if (double s = press(m, id); s >= 0) f.Later.push_back(s);
  }
  return f;
}

void Row(const char* what, const std::vector<double>& v) {
  std::printf("%-34s %8.3f ms  (", what, Median(v) * 1000);
  for (size_t i = 0; i < v.size() && i < 8; ++i) std::printf("%s%.3f", i ? " " : "", v[i] * 1000);
  std::printf("%s)\n", v.size() > 8 ? " ..." : "");
}

void Ratio(const char* what, double a, double b, double goal) {
  double r = b > 0 ? a / b : -1;
  std::printf("%-34s %8.2fx     (goal <= %.1fx: %s)\n", what, r, goal, r >= 0 && r <= goal ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::stoi(argv[1]) : 5;
  int later = argc > 2 ? std::stoi(argv[2]) : 5;
  auto root = std::filesystem::temp_directory_path() / ("jog-press-bench-" + std::to_string(getpid()));
  auto iniDir = root / "ProgramData" / "Quorvik" / "VantrelQXServer";
  std::filesystem::create_directories(iniDir);
  const std::filesystem::path ini = iniDir / "VantrelProServer.ini";
  std::ofstream(ini) << "[Settings]\nJogHoldSeconds=5\n";
  std::vector<std::string> args{
      VANTREL_SERVER_SIM, "--port",      std::to_string(TcpPort), "--http-port", std::to_string(HttpPort),
      "--root",           root.string(), "--answer-prompts",      "no",          "--paused",
      "--approve",        Warm};
  for (const char* phase : {"free", "held"})
    for (int r = 0; r < rounds; ++r) {
      args.push_back("--approve");
      args.push_back(DeviceId(phase, r));
    }
  auto server = std::make_unique<test::TChildProcess>(args);
  auto keys = std::make_unique<bench::TSimKeys>(*server);
  if (!keys->WaitReady()) {
    std::fprintf(stderr, "VantrelServerSim did not start\n");
    return 1;
  }
  std::printf("VantrelServerSim, TCP, %d devices, %d later presses each; send -> key event\n", rounds, later);

  TFigures free = Measure(*keys, "free", rounds, later);
  TFigures held;
  {
    // Another program holds the settings file's lock and keeps it fresh, so it is never taken over.
    const std::string lock = ini.string() + ".lock";
    test::TChildProcess holder(
        {"sh", "-c", "mkdir -p '" + lock + "' && echo held && while :; do touch '" + lock + "'; sleep 0.5; done"});
    if (holder.ReadLine(5000) != "held") {
      std::fprintf(stderr, "could not hold %s\n", lock.c_str());
      return 1;
    }
    held = Measure(*keys, "held", rounds, later);
    holder.Kill();
    std::filesystem::remove_all(lock);
  }

  Row("later presses", free.Later);
  Row("first call of a device", free.First);
  Row("later presses, lock held", held.Later);
  Row("first call, lock held", held.First);
  Ratio("first / later", Median(free.First), Median(free.Later), 1.5);
  Ratio("first / later, lock held", Median(held.First), Median(held.Later), 1.5);
  Ratio("first: lock held / free", Median(held.First), Median(free.First), 1.5);
  keys.reset();
  server.reset();
  std::filesystem::remove_all(root);
  return 0;
}
