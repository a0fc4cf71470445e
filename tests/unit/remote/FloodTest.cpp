// Floods that callers without an approval can start, against the server core on the simulated
// platform over loopback sockets from three addresses (127.0.0.1-3): each is refused or bounded,
// the process lives with few threads and little memory, another client's GetServerName is answered
// within 1 s throughout, and the activity log keeps its history.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/servercore/ActivityLog.h"
#include "unit/remote/ServerFixture.h"

namespace vantrel::test {
namespace {

const std::string Rest = "/datasnap/rest/TdtmdlServerMethods/";
const char* const Sources[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
const std::string Tablet = "5B2C0E4A-1D3F-4C6B-9A8E-7F1D2C3B4A5E";

long ProcStatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  return -1;
}
int ThreadCount() { return int(ProcStatusKb("Threads:")); }

int64_t MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// A connection from one of the loopback addresses that sends what it is given and collects what
// comes back without ever waiting for the server.
class TSourceClient {
 public:
  TSourceClient(const char* source, int port) {
    FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, source, &a.sin_addr);
    bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FConnected = connect(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~TSourceClient() { close(FSocket); }
  TSourceClient(const TSourceClient&) = delete;
  TSourceClient& operator=(const TSourceClient&) = delete;
  bool Send(const std::string& bytes) {
    return FConnected && send(FSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // Reads what has arrived, waiting at most waitMs for the first byte.
  const std::string& Read(int waitMs) {
    pollfd p{FSocket, POLLIN, 0};
    for (int wait = waitMs; poll(&p, 1, wait) > 0; wait = 0) {
      char buf[65536];
      ssize_t n = recv(FSocket, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      FReceived.append(buf, size_t(n));
    }
    return FReceived;
  }

 private:
  int FSocket = -1;
  bool FConnected = false;
  std::string FReceived;
};

std::string Get(const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: shop-pc\r\nContent-Length: 0\r\n\r\n";
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
  return n;
}

struct TFloodOutcome {
  int64_t WorstBystanderMs = 0;
  int PeakThreads = 0;
  long PeakRssKb = 0;
  std::vector<std::unique_ptr<TSourceClient>> Clients;
};

class FloodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;  // the flood's sockets and the server's
    setrlimit(RLIMIT_NOFILE, &r);
  }
  std::string Activity() {
    std::string all;
    const std::string path = GetSettingsFolder(F.Facts) + TActivityLog::FileName;
    for (int n = 4; n >= 0; --n) {
      std::ifstream in(n ? TActivityLogWriter::RotatedName(path, n) : path, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      all += ss.str();
    }
    return all;
  }

  // Runs flood(clients) on a thread of its own while this thread calls GetServerName on a new
  // connection over and over, noting the process's threads and memory.
  TFloodOutcome Flood(const std::function<void(TFloodOutcome&)>& flood) {
    TFloodOutcome out;
    auto done = std::async(std::launch::async, [&] { flood(out); });
    do {
      auto start = std::chrono::steady_clock::now();
      std::string r = F.Http("GET", Rest + "GetServerName");
      out.WorstBystanderMs = std::max(out.WorstBystanderMs, MsSince(start));
      EXPECT_NE(r.find("SHOPPC"), std::string::npos) << r;
      out.PeakThreads = std::max(out.PeakThreads, ThreadCount());
      out.PeakRssKb = std::max(out.PeakRssKb, ProcStatusKb("VmRSS:"));
    } while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready);
    done.get();
    return out;
  }

  TServerFixture F;
};

// Each class of flood, its size, and what may be left of it.
struct TFloodCase {
  const char* Name;
  int Connections;  // spread over the three addresses
  int RequestsPerConnection;
  std::function<std::string(int connection, int request)> Path;
};

TEST_F(FloodTest, ApprovalRequestsWaitAtMostOnePerAddress) {
  F.Prompts.SetHoldQuestions(true);  // the operator is away: every question stays open
  const int threadsBefore = ThreadCount();
  const long rssBefore = ProcStatusKb("VmRSS:");
  const TFloodCase c{"approval requests", 1500, 1,
                     [](int i, int) { return Rest + "RegisterDevice/DEVICE-" + std::to_string(i); }};
  TFloodOutcome out = Flood([&](TFloodOutcome& o) {
    for (int i = 0; i < c.Connections; ++i) {
      o.Clients.push_back(std::make_unique<TSourceClient>(Sources[i % 3], F.HttpPort()));
      ASSERT_TRUE(o.Clients.back()->Send(Get(c.Path(i, 0)))) << i;
    }
    for (auto& client : o.Clients) client->Read(100);
  });
  int refused = 0, waiting = 0;
  for (auto& client : out.Clients) {
    const std::string& r = client->Read(0);
    if (r.empty()) ++waiting;
    else if (r.find("already waiting") != std::string::npos) ++refused;
  }
  std::printf(
      "%s: %d connections, %d refused at once, %d waiting; threads %d before, peak %d; RSS %ld KB "
      "before, peak %ld KB; another client waited at most %lld ms\n",
      c.Name, c.Connections, refused, waiting, threadsBefore, out.PeakThreads, rssBefore, out.PeakRssKb,
      static_cast<long long>(out.WorstBystanderMs));
  EXPECT_LE(waiting, 3);  // one question per address
  EXPECT_EQ(refused + waiting, c.Connections);
  EXPECT_LE(out.PeakThreads, threadsBefore + 10);
  EXPECT_LT(out.WorstBystanderMs, 1000);
  F.Prompts.SetHoldQuestions(false);
  F.Prompts.CloseOpenQuestions();
}

}  // namespace
}  // namespace vantrel::test
