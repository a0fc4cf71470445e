// The server's peak memory under each attack class beside what its budgets allow, with 1,000 idle
// connections held throughout (the simulated server in a process of its own, attackers from several
// loopback addresses so that the process-wide bounds are reached, not only those of one address).
// Needs a network namespace of its own for the addresses 127.0.0.2 and up (run under unshare -n).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/HostileRequests.h"
#include "support/LoopbackHttp.h"

namespace vantrel::test {
namespace {

constexpr size_t kMB = 1024 * 1024;

// A connection from 127.0.0.<host> to the port; closed with the object.
class TPeer {
 public:
  TPeer(int host, int port) {
    FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000000u + uint32_t(host));
    bind(FSocket, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FConnected = connect(FSocket, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    timeval stall{5, 0};
    setsockopt(FSocket, SOL_SOCKET, SO_SNDTIMEO, &stall, sizeof stall);
  }
  ~TPeer() { close(FSocket); }
  void Send(const std::string& s) {
    for (size_t at = 0; at < s.size();) {
      ssize_t n = send(FSocket, s.data() + at, s.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += size_t(n);
    }
  }
  std::string ReadToEnd() {
    std::string r;
    char buf[16384];
    timeval wait{10, 0};
    setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    for (ssize_t n; (n = recv(FSocket, buf, sizeof buf, 0)) > 0;) r.append(buf, size_t(n));
    return r;
  }
  bool Connected() const { return FConnected; }

 private:
  int FSocket = -1;
  bool FConnected = false;
};

std::string Repeat(const std::string& head, const std::string& unit, size_t bytes) {
  std::string s = head;
  while (s.size() + unit.size() <= bytes) s += unit;
  return s;
}

std::string SidOf(const std::string& reply) {
  const size_t p = reply.find("{\"response\":[\"");
  return p == std::string::npos ? "" : reply.substr(p + 14, reply.find('"', p + 14) - p - 14);
}

struct TAttack {
  const char* Name;
  long BudgetKb;  // what the budgets allow it to hold (DSBudgets.h)
  std::function<void(int tcp, int http, std::vector<std::unique_ptr<TPeer>>& held, const std::function<void()>& sample)>
      Run;
};

// Runs one attack against a server of its own with 1,000 idle connections; its peak RSS above the
// server's before it (KB), or -1 when the server did not start or ended. keepFreed: glibc's heaps
// keep large blocks after they are freed, as they do unless the engine keeps its threshold.
long PeakOf(const TAttack& a, bool keepFreed) {
  if (keepFreed) setenv("MALLOC_MMAP_THRESHOLD_", "33554432", 1);  // where glibc's own threshold moves to
  TChildProcess server({VANTREL_SERVERSIM, "--port", "0", "--http-port", "0", "--root", "/tmp/vantrel-budget-bench",
                        "--computer-name", "SHOP-SIM", "--answer-prompts", "no", "--quiet"});
  unsetenv("MALLOC_MMAP_THRESHOLD_");
  const std::string line = server.WaitFor("LISTENING", 20000);
  if (line.empty()) return -1;
  const int http = std::stoi(line.substr(line.rfind(' ') + 1)), tcp = std::stoi(line.substr(line.find("tcp ") + 4));
  std::vector<std::unique_ptr<TPeer>> idle;
  for (int i = 0; i < 1000; ++i) idle.push_back(std::make_unique<TPeer>(200 + i % 50, tcp));
  const long before = server.RssKb();
  long peak = before;
  std::vector<std::unique_ptr<TPeer>> held;
  a.Run(tcp, http, held, [&] { peak = std::max(peak, server.RssKb()); });
  peak = std::max(peak, server.RssKb());
  held.clear();
  if (waitpid(server.Pid(), nullptr, WNOHANG) != 0) return -1;
  return peak - before;
}

int Main() {
  const std::string prepare =
      R"({"method":"prepare","params":[-1,0,"DataSnap.ServerMethod","TdtmdlServerMethods.GetJobProgress"]})";
  const TAttack attacks[] = {
      {"amplification: 256 half-sent 1 MB requests", 128 * 1024,
       [&](int tcp, int, auto& held, auto& sample) {
         const std::string part = Repeat("{\"a\":\"", "\xE9", kMB - 16);
         for (int i = 0; i < 256; ++i) {
           held.push_back(std::make_unique<TPeer>(2 + i % 8, tcp));
           held.back()->Send(part);
           sample();
         }
         // Until the server has read all it will read (it closes those past the budget).
         for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
              UnreadBy(tcp) > 0 && std::chrono::steady_clock::now() < until;)
           sample();
       }},
      {"amplification: 64 REST bodies of 1 MB held", 128 * 1024,
       [&](int, int http, auto& held, auto& sample) {
         const std::string body = Repeat("[", "0,", kMB - 2);
         const std::string head = "POST " + kRest + "%22KeepAlive%22/ HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                  std::to_string(body.size() + 2) + "\r\n\r\n";
         for (int i = 0; i < 64; ++i) {
           held.push_back(std::make_unique<TPeer>(2 + i % 8, http));
           held.back()->Send(head + body);
           sample();
         }
       }},
      {"tunnel: 256 sessions, output never taken", 128 * 1024,
       [&](int, int http, auto&, auto& sample) {
         const std::string requests = Repeat("", prepare, kMB - 1024);
         for (int i = 0; i < 256; ++i) {
           TPeer p(2 + i % 8, http);
           p.Send(Request("PUT", "/datasnap/tunnel?dss=0", ""));
           const std::string sid = SidOf(p.ReadToEnd());
           if (sid.empty()) continue;
           for (int k = 0; k < 2; ++k) {
             TPeer q(2 + i % 8, http);
             q.Send(Request("PUT", "/datasnap/tunnel?dss=" + sid, requests));
             q.ReadToEnd();
           }
           sample();
         }
       }},
      {"REST sessions: 4,000 new from 8 addresses", 24 * 1024,
       [&](int, int http, auto&, auto& sample) {
         for (int i = 0; i < 4000; ++i) {
           TPeer p(2 + i % 8, http);
           p.Send(Request("GET", kRest + "GetServerName"));
           p.ReadToEnd();
           if (i % 100 == 0) sample();
         }
       }},
  };
  // Each attack against a server of its own, so that no attack's peak hides in memory kept from the
  // one before; the RSS of the server with its idle connections is the baseline.
  std::printf("each attack against a new server with 1,000 idle connections; peak RSS above it:\n");
  std::printf("%-44s %12s %14s %12s\n", "attack", "peak KB", "freed kept KB", "budget KB");
  for (const TAttack& a : attacks) {
    const long peak = PeakOf(a, false), kept = PeakOf(a, true);
    if (peak < 0 || kept < 0) return std::printf("%s: the server did not start or ended\n", a.Name), 1;
    std::printf("%-44s %12ld %14ld %12ld\n", a.Name, peak, kept, a.BudgetKb);
    std::fflush(stdout);
  }
  std::printf(
      "freed kept: the allocator keeping large blocks in its heaps after they are freed (glibc's own\n"
      "threshold, 32 MB; the engine keeps it at 128 KB)\n");
  return 0;
}

}  // namespace
}  // namespace vantrel::test

int main() { return vantrel::test::Main(); }
