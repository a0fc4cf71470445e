// Load benchmark (not a test): many clients polling GetJobProgress against the server core on the
// simulated platform, over real TCP on loopback. Reports calls/s, latency percentiles, errors and
// the process's resident memory at the start, the middle and the end (flat memory = no leak).
//
//   bench_remote_load [CLIENTS=200] [SECONDS=60]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

#include <filesystem>

#include "core/methods/ServerConnectionDM.h"
#include "serversim/SimServerRig.h"
#include "sim/SimClock.h"

using namespace vantrel;
using Clock = std::chrono::steady_clock;

namespace {

long RssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int clients = argc > 1 ? std::stoi(argv[1]) : 200;
  int seconds = argc > 2 ? std::stoi(argv[2]) : 60;
  char dir[] = "/tmp/vantrel-bench-XXXXXX";
  if (!mkdtemp(dir)) return 2;
  TVirtualClock clock;
  TSimPrompts prompts(TPromptAnswer::No);
  TSimServerRig server(clock, prompts, dir, "SHOPPC");
  server.Start(0);
  const std::string id = "BENCH-DEVICE";
  server.Approve(id);
  // A picture of the usual size, replaced every second as the capture would.
  std::vector<uint8_t> bmp(54 + 392 * 75 * 3, 0x40);
  bmp[0] = 'B';
  bmp[1] = 'M';
  server.Core->Picture().SetPicture(bmp);

  std::atomic<bool> stop{false};
  std::atomic<long> calls{0}, errors{0}, pictures{0};
  std::mutex lock;
  std::vector<double> latencies;
  long rssStart = RssKb();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&] {
      std::vector<double> mine;
      auto module = std::make_unique<TClientModule1>();
      module->SetHost("127.0.0.1");
      module->SetPort(server.TcpPort());
      std::string crc;
      while (!stop) {
        auto t0 = Clock::now();
        try {
          const TBytes* p = module->dtmdlServerMethods()->GetJobProgress(id, crc);
          if (!p->empty()) ++pictures;
        } catch (...) {
          ++errors;
        }
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a client polls, it does not hammer
      }
      std::lock_guard<std::mutex> g(lock);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  long rssMiddle = 0;
  for (int s = 0; s < seconds; ++s) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    bmp[100] = uint8_t(s);
    server.Core->Picture().SetPicture(bmp);
    if (s == seconds / 2) rssMiddle = RssKb();
  }
  stop = true;
  for (auto& t : threads) t.join();
  long rssEnd = RssKb();
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) { return latencies.empty() ? 0.0 : latencies[size_t(p * double(latencies.size() - 1))]; };
  std::printf("clients %d, %d s: %ld calls (%.0f calls/s), %ld pictures, %ld errors\n", clients, seconds, calls.load(),
              double(calls.load()) / seconds, pictures.load(), errors.load());
  std::printf("latency ms: p50 %.2f  p99 %.2f  max %.2f\n", pct(0.5), pct(0.99), pct(1.0));
  std::printf("resident memory KB: start %ld, middle %ld, end %ld\n", rssStart, rssMiddle, rssEnd);
  server.Hosting->Stop();
  std::filesystem::remove_all(dir);
  return errors.load() == 0 ? 0 : 1;
}
