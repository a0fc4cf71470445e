// Connection-engine benchmark (not a test), against the server program run as its own process
// (natively, or the Windows build under Wine with --wine DIR):
//  1. the time until the slot of a connection whose network was cut is free (a client in its own
//     network namespace joined by a veth pair, whose link goes down; needs root and iproute2, and
//     the benchmark itself in a network namespace of its own: see wine-bench.sh / bench.sh);
//  2. IDLE idle connections (one call each, then silence; from 127.0.0.2-5) + POLLERS clients
//     polling the picture every 2 s the desktop monitor's way (a connection per poll) + BUSY
//     clients calling GetJobProgress as fast as they can: call latency, errors, the server's
//     resident memory and threads.
//
//   bench_datasnap_load [--wine DIR] [--seconds 20] [--idle 1000] [--pollers 200] [--busy 10]
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "support/ChildProcess.h"
#include "core/datasnap/DSWireJson.h"
#include "core/methods/ServerConnectionDM.h"

using namespace vantrel;
using Clock = std::chrono::steady_clock;
using asio::ip::tcp;
namespace fs = std::filesystem;

namespace {

const std::string kDevice = "0f8fad5b-d9cb-469f-a165-70867728950e";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[size_t(p * double(v.size() - 1))];
}

// An idle client: the protocol by hand, so that it can come from another loopback address.
struct TIdleClient {
  tcp::socket Socket;
  TDSMessageFramer Framer;
  TIdleClient(asio::io_context& io, uint16_t port, const std::string& from) : Socket(io) {
    Socket.open(tcp::v4());
    Socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    Socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::write(Socket, asio::buffer(std::string(5, '\x05')));
    char hs[5];
    asio::read(Socket, asio::buffer(hs));
    Call(R"({"method":"connect","params":[{"DriverName":"DataSnap"}]})");
    TDSNode prepared = Call(
        R"({"method":"prepare","params":[-1,false,"DataSnap.ServerMethod","TdtmdlServerMethods.GetServerVersion"]})");
    int64_t handle = prepared.Member("result")->Items.at(0).Member("handle")->Items.at(0).Int;
    Call(R"({"method":"execute","params":[{"handle":[)" + std::to_string(handle) + "]}]}");
  }
  TDSNode Call(const std::string& request) {
    asio::write(Socket, asio::buffer(request));
    while (!Framer.HasMessage()) {
      uint8_t buf[4096];
      size_t n = Socket.read_some(asio::buffer(buf));
      Framer.Feed(buf, n);
    }
    return Framer.PopMessage();
  }
  bool ClosedByServer() {
    pollfd p{Socket.native_handle(), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char c;
    return recv(Socket.native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
  }
};

std::unique_ptr<TClientModule1> Client(const std::string& host, uint16_t port) {
  auto m = std::make_unique<TClientModule1>();
  m->SetHost(host);
  m->SetPort(port);
  return m;
}

// 1: the slot of a cut connection. Returns seconds, or a negative value when it cannot be measured
// (why in failure).
double CutSlotSeconds(const std::vector<std::string>& serverCommand, std::string& failure) {
  failure = "needs root and ip";
  if (geteuid() != 0 || system("command -v ip >/dev/null 2>&1") != 0) return -1;
  failure = "the network namespace could not be made";
  const std::string ns = "vtcut" + std::to_string(getpid());
  auto sh = [](const std::string& c) { return system((c + " >/dev/null 2>&1").c_str()) == 0; };
  bool ok =
      sh("ip link add vta" + ns + " type veth peer name vtb" + ns) && sh("ip netns add " + ns) &&
      sh("ip link set vtb" + ns + " netns " + ns) && sh("ip addr add 10.77.0.1/24 dev vta" + ns) &&
      sh("ip link set vta" + ns + " up") && sh("ip netns exec " + ns + " ip addr add 10.77.0.2/24 dev vtb" + ns) &&
      sh("ip netns exec " + ns + " ip link set vtb" + ns + " up") && sh("ip netns exec " + ns + " ip link set lo up");
  double seconds = -2;
  if (ok) {
    std::vector<std::string> cmd = serverCommand;
    cmd.push_back("0.0.0.0");
    test::TChildProcess server(cmd);
    std::string ready = server.WaitFor("ready ", 60000);
    failure = "the server did not start";
    if (!ready.empty()) {
      failure = "the client in the namespace could not connect";
      std::string port = ready.substr(6, ready.find(' ', 6) - 6);
      const std::string self = fs::read_symlink("/proc/self/exe").string();
      test::TChildProcess holder({"ip", "netns", "exec", ns, self, "--hold", "10.77.0.1", port});
      if (holder.WaitFor("held", 20000) == "held") {
        // The client has gone quiet (its reply acknowledged), then its network vanishes.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        sh("ip netns exec " + ns + " ip link set vtb" + ns + " down");  // the network vanishes
        auto cut = Clock::now();
        failure = "the server did not end the connection within 120 s";
        if (server.WaitFor("disconnected", 120000) == "disconnected") seconds = Ms(Clock::now() - cut) / 1000;
      }
      holder.Stop();
    }
    server.Stop();
  }
  sh("ip netns del " + ns);
  sh("ip link del vta" + ns);
  return seconds;
}

int Hold(const std::string& host, const std::string& port) {
  auto m = Client(host, uint16_t(std::stoi(port)));
  m->dtmdlServerMethods()->GetServerVersion();
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  std::string wineDir;
  int seconds = 20, idleCount = 1000, pollerCount = 200, busyCount = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--hold" && i + 2 < argc) return Hold(argv[i + 1], argv[i + 2]);
    if (a == "--wine") wineDir = argv[i + 1];
    else if (a == "--seconds") seconds = std::stoi(argv[i + 1]);
    else if (a == "--idle") idleCount = std::stoi(argv[i + 1]);
    else if (a == "--pollers") pollerCount = std::stoi(argv[i + 1]);
    else if (a == "--busy") busyCount = std::stoi(argv[i + 1]);
  }
  std::vector<std::string> serverCommand;
  if (wineDir.empty())
    serverCommand = {(fs::read_symlink("/proc/self/exe").parent_path() / "bench_datasnap_server").string()};
  else serverCommand = {"wine", (fs::path(wineDir) / "bench_datasnap_server.exe").string()};
  const char* where = wineDir.empty() ? "native" : "Wine";

  std::string failure;
  double cut = CutSlotSeconds(serverCommand, failure);
  if (cut >= 0) std::printf("[%s] slot of a cut connection free after: %.1f s (goal <= 12 s under Wine)\n", where, cut);
  else std::printf("[%s] slot of a cut connection: not measured (%s)\n", where, failure.c_str());
  std::fflush(stdout);
  if (seconds <= 0) return 0;

  test::TChildProcess server(serverCommand);
  std::string ready = server.WaitFor("ready ", 60000);
  if (ready.empty()) {
    std::printf("[%s] server did not start\n", where);
    return 1;
  }
  const uint16_t port = uint16_t(std::stoi(ready.substr(6, ready.find(' ', 6) - 6)));
  const long rssStart = server.RssKb();

  asio::io_context io;
  std::vector<std::unique_ptr<TIdleClient>> idle;
  long idleFailed = 0;
  for (int i = 0; i < idleCount; ++i) {
    try {
      idle.push_back(std::make_unique<TIdleClient>(io, port, "127.0.0." + std::to_string(2 + i % 4)));
    } catch (const std::exception&) {
      ++idleFailed;
    }
  }
  const long rssIdle = server.RssKb();

  std::atomic<bool> stop{false};
  std::atomic<long> errors{0}, busyCalls{0}, polls{0};
  std::mutex lock;
  std::vector<double> busyLatency, pollLatency;
  std::vector<std::thread> threads;
  for (int b = 0; b < busyCount; ++b)
    threads.emplace_back([&] {
      std::vector<double> mine;
      auto m = Client("127.0.0.1", port);
      std::string crc;
      while (!stop) {
        auto t0 = Clock::now();
        try {
          m->dtmdlServerMethods()->GetJobProgress(kDevice, crc);
          ++busyCalls;
        } catch (const std::exception&) {
          ++errors;
          m = Client("127.0.0.1", port);
        }
        mine.push_back(Ms(Clock::now() - t0));
      }
      std::lock_guard<std::mutex> g(lock);
      busyLatency.insert(busyLatency.end(), mine.begin(), mine.end());
    });
  const int pollThreads = std::max(1, std::min(8, pollerCount / 25));
  for (int t = 0; t < pollThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<double> mine;
      const int mineCount = pollerCount / pollThreads + (t < pollerCount % pollThreads ? 1 : 0);
      std::vector<std::string> crcs(static_cast<size_t>(mineCount), std::string());
      const auto gap = std::chrono::milliseconds(2000) / std::max(1, mineCount);
      auto next = Clock::now();
      while (!stop) {
        for (int p = 0; p < mineCount && !stop; ++p) {
          std::this_thread::sleep_until(next);
          next += gap;
          auto t0 = Clock::now();
          try {
            auto m = Client("127.0.0.1", port);  // the desktop monitor: a connection per poll
            m->dtmdlServerMethods()->GetJobProgress(kDevice, crcs[size_t(p)]);
            ++polls;
          } catch (const std::exception&) {
            ++errors;
          }
          mine.push_back(Ms(Clock::now() - t0));
        }
      }
      std::lock_guard<std::mutex> g(lock);
      pollLatency.insert(pollLatency.end(), mine.begin(), mine.end());
    });
  long rssPeak = 0, threadsPeak = 0;
  for (int s = 0; s < seconds; ++s) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    rssPeak = std::max(rssPeak, server.RssKb());
    threadsPeak = std::max(threadsPeak, server.Threads());
  }
  stop = true;
  for (auto& t : threads) t.join();
  long idleDropped = 0;
  for (auto& c : idle) idleDropped += c->ClosedByServer() ? 1 : 0;
  server.Send("threads");
  std::string engineThreads = server.WaitFor("threads ", 10000);

  std::printf("[%s] %d idle + %d pollers every 2 s + %d busy clients, %d s\n", where, idleCount, pollerCount, busyCount,
              seconds);
  std::printf("[%s] busy calls: %ld (%.0f/s), latency ms p50 %.2f p99 %.2f (goal p99 < 5 ms natively)\n", where,
              busyCalls.load(), double(busyCalls.load()) / seconds, Percentile(busyLatency, 0.5),
              Percentile(busyLatency, 0.99));
  std::printf("[%s] polls: %ld, latency ms (connect + call + close) p50 %.2f p99 %.2f\n", where, polls.load(),
              Percentile(pollLatency, 0.5), Percentile(pollLatency, 0.99));
  std::printf("[%s] errors: %ld calls, %ld idle connections not opened, %ld idle connections dropped (goal 0)\n", where,
              errors.load(), idleFailed, idleDropped);
  std::printf("[%s] server resident memory MB: start %.1f, with idle %.1f, peak %.1f (goal < 64 MB natively)\n", where,
              rssStart / 1024.0, rssIdle / 1024.0, rssPeak / 1024.0);
  std::printf("[%s] server threads: peak %ld (process), engine I/O threads at the end: %s\n", where, threadsPeak,
              engineThreads.empty() ? "?" : engineThreads.substr(8).c_str());
  idle.clear();
  server.Stop();
  return 0;
}
