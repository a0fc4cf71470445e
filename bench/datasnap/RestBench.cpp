// REST throughput of the not-modified picture poll (GetJobProgress with the current checksum),
// 50 keep-alive connections (wrk -t2 -c50), against the server program run as its own process,
// next to a baseline answering 304 Not Modified measured in the same run:
//  - natively: nginx, for a conditional GET of a file of the picture's size;
//  - with --wine DIR: the Windows server under Wine next to a minimal asynchronous Boost.Beast
//    server built with the same toolchain answering 304 under Wine (bench_beast304.exe).
// Prints requests/s, p50/p99 latency, the ratios and, where one process serves, the server's
// processor time per request (less moved by other work on the machine); it is not a test. Needs
// wrk and nginx (scripts/install-deps.sh).
//
//   bench_datasnap_rest [--wine DIR]
// The three take turns in five rounds of 2 s each; each figure is the median round.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <string>
#include <thread>

#include <asio.hpp>

#include "support/ChildProcess.h"

using namespace vantrel;
namespace fs = std::filesystem;

namespace {

const std::string kPoll =
    "/datasnap/rest/TdtmdlServerMethods/GetJobProgress/0f8fad5b-d9cb-469f-a165-70867728950e/A1B2C3D4";
constexpr size_t kPictureBytes = 54 + 392 * 75 * 3;

std::string Run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

struct TWrk {
  double PerSecond = 0, P50 = 0, P99 = 0;
  double CpuUs = -1;  // the server's processor time per request, when known
};

// wrk's latency figures are like "1.23ms", "456.00us", "1.02s".
double LatencyMs(const std::string& out, const std::string& label) {
  size_t p = out.find(label, out.find("Latency Distribution"));
  if (p == std::string::npos) return 0;
  try {
    size_t start = out.find_first_not_of(' ', p + label.size());
    size_t used = 0;
    double v = std::stod(out.substr(start), &used);
    std::string unit = out.substr(start + used, 2);
    if (unit == "us") return v / 1000;
    if (unit == "ms") return v;
    return v * 1000;
  } catch (const std::exception&) {
    return 0;
  }
}

// cpuMs: the server's processor time so far (empty when unknown).
TWrk Wrk(uint16_t port, const std::string& path, const std::string& header, const std::function<double()>& cpuMs) {
  std::string h = header.empty() ? "" : " -H '" + header + "'";
  const double cpuBefore = cpuMs ? cpuMs() : -1;
  std::string out =
      Run("wrk -t2 -c50 -d2s --latency" + h + " http://127.0.0.1:" + std::to_string(port) + path + " 2>&1");
  TWrk r;
  size_t p = out.find("Requests/sec:");
  if (p != std::string::npos) r.PerSecond = std::atof(out.c_str() + p + 13);
  // "12345 requests in 2.00s, ..."
  size_t q = out.find(" requests in ");
  if (cpuMs && cpuBefore >= 0 && q != std::string::npos) {
    size_t start = out.find_last_not_of("0123456789", q - 1) + 1;
    double requests = std::atof(out.c_str() + start);
    if (requests > 0) r.CpuUs = (cpuMs() - cpuBefore) * 1000.0 / requests;
  }
  r.P50 = LatencyMs(out, "50%");
  r.P99 = LatencyMs(out, "99%");
  return r;
}

uint16_t FreePort() {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

// One request on a new connection; the whole reply.
std::string Fetch(uint16_t port, const std::string& request) {
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  asio::error_code ec;
  s.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return "";
  asio::write(s, asio::buffer(request), ec);
  std::string reply;
  asio::read(s, asio::dynamic_buffer(reply), ec);
  return reply;
}

void Print(const char* what, const TWrk& w) {
  std::printf("%-52s %8.0f req/s  p50 %6.2f ms  p99 %6.2f ms", what, w.PerSecond, w.P50, w.P99);
  if (w.CpuUs >= 0) std::printf("  server CPU %4.0f us/req", w.CpuUs);
  std::printf("\n");
}

// A baseline server answering 304 to a conditional request, while it exists.
struct TBaseline {
  uint16_t Port = 0;
  std::string Path, Header;
  std::function<void()> End;
  std::function<double()> CpuMs;  // its processor time so far, where one process serves
  ~TBaseline() {
    if (End) End();
  }
};

// nginx: 304 for a conditional GET of a file of the picture's size.
std::unique_ptr<TBaseline> StartNginx() {
  fs::path dir = fs::temp_directory_path() / ("vantrel-nginx-" + std::to_string(getpid()));
  fs::create_directories(dir / "logs");
  { std::ofstream(dir / "picture.bmp") << std::string(kPictureBytes, '@'); }
  fs::last_write_time(dir / "picture.bmp", fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
  const uint16_t port = FreePort();
  {
    std::ofstream conf(dir / "nginx.conf");
    conf << "daemon off; worker_processes 2; pid " << (dir / "nginx.pid").string() << "; error_log stderr;\n"
         << "events { worker_connections 256; }\n"
         << "http { access_log off; server { listen 127.0.0.1:" << port << "; root " << dir.string() << "; } }\n";
  }
  pid_t nginx = fork();
  if (nginx == 0) {
    execlp("nginx", "nginx", "-p", dir.c_str(), "-c", (dir / "nginx.conf").c_str(), (char*)nullptr);
    _exit(127);
  }
  auto b = std::make_unique<TBaseline>();
  b->End = [nginx, dir] {
    kill(nginx, SIGTERM);
    waitpid(nginx, nullptr, 0);
    fs::remove_all(dir);
  };
  std::string lastModified;
  for (int i = 0; i < 100 && lastModified.empty(); ++i) {  // until nginx answers
    std::string head = Fetch(port, "HEAD /picture.bmp HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    size_t p = head.find("Last-Modified: ");
    if (p != std::string::npos) lastModified = head.substr(p + 15, head.find('\r', p) - p - 15);
    else std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nginx is still starting
  }
  if (lastModified.empty()) return nullptr;
  b->Port = port;
  b->Path = "/picture.bmp";
  b->Header = "If-Modified-Since: " + lastModified;
  return b;
}

// The Beast server under Wine (bench_beast304.exe).
std::unique_ptr<TBaseline> StartBeast(const std::string& wineDir) {
  auto process = std::make_shared<test::TChildProcess>(
      std::vector<std::string>{"wine", (fs::path(wineDir) / "bench_beast304.exe").string()});
  std::string r = process->WaitFor("ready ", 60000);
  if (r.empty()) return nullptr;
  auto b = std::make_unique<TBaseline>();
  b->Port = uint16_t(std::stoi(r.substr(6)));
  b->Path = "/picture.bmp";
  b->Header = "If-None-Match: \"5e1-1581b\"";
  b->End = [process] { process->Stop(); };
  b->CpuMs = [process] { return process->CpuMs(); };
  return b;
}

// The median of a variant's rounds (by requests/s).
TWrk Median(std::vector<TWrk> rounds) {
  std::sort(rounds.begin(), rounds.end(), [](const TWrk& a, const TWrk& b) { return a.PerSecond < b.PerSecond; });
  return rounds.empty() ? TWrk{} : rounds[rounds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string wineDir = argc > 2 && std::string(argv[1]) == "--wine" ? argv[2] : "";
  if (Run("command -v wrk").empty() || (wineDir.empty() && Run("command -v nginx").empty())) {
    std::printf("wrk or nginx not installed (scripts/install-deps.sh): skipped\n");
    return 0;
  }
  std::vector<std::string> command;
  if (wineDir.empty())
    command = {(fs::read_symlink("/proc/self/exe").parent_path() / "bench_datasnap_server").string()};
  else command = {"wine", (fs::path(wineDir) / "bench_datasnap_server.exe").string()};
  test::TChildProcess server(command);
  std::string ready = server.WaitFor("ready ", 60000);
  if (ready.empty()) {
    std::printf("server did not start\n");
    return 1;
  }
  const uint16_t port = uint16_t(std::stoi(ready.substr(ready.rfind(' ') + 1)));
  // A client that keeps its session sends the id its first reply gave it.
  std::string reply = Fetch(port, "GET " + kPoll + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  size_t p = reply.find("dssession=");
  std::string pragma = p == std::string::npos ? "" : "Pragma: " + reply.substr(p, reply.find(',', p) - p);

  // The baseline runs at the same time; the three take turns in short rounds, so that a machine
  // whose load changes treats them alike.
  const char* where = wineDir.empty() ? "native" : "Wine";
  std::unique_ptr<TBaseline> baseline = wineDir.empty() ? StartNginx() : StartBeast(wineDir);
  if (!baseline) {
    std::printf("[%s] the baseline server did not start\n", where);
    return 1;
  }
  std::vector<TWrk> withSession, withoutSession, base;
  const std::function<double()> serverCpu = [&server] { return server.CpuMs(); };
  for (int round = 0; round < 5; ++round) {
    withSession.push_back(Wrk(port, kPoll, pragma, serverCpu));
    withoutSession.push_back(Wrk(port, kPoll, "", serverCpu));
    base.push_back(Wrk(baseline->Port, baseline->Path, baseline->Header, baseline->CpuMs));
  }
  baseline.reset();
  server.Stop();

  const TWrk a = Median(withSession), b = Median(withoutSession), c = Median(base);
  std::printf("[%s] not-modified picture poll over REST, wrk -t2 -c50, median of 5 alternating 2 s rounds\n", where);
  Print("REST GetJobProgress, session pragma", a);
  Print("REST GetJobProgress, no session pragma", b);
  Print(wineDir.empty() ? "nginx 304, file of the picture's size" : "minimal async Beast server 304 (same toolchain)",
        c);
  auto ratio = [&](const TWrk& w) { return c.PerSecond > 0 ? w.PerSecond / c.PerSecond : 0.0; };
  std::printf("[%s] ratio with session %.2f, without %.2f (goal >= %s)\n", where, ratio(a), ratio(b),
              wineDir.empty() ? "1.0 x nginx" : "0.8 x the Beast server, p99 < 20 ms");
  // The baseline's tail is the machine's and the platform's: ours is judged next to it.
  std::printf("[%s] p99 with session %.2f ms, without %.2f ms, baseline %.2f ms\n", where, a.P99, b.P99, c.P99);
  return 0;
}
