// Floods that callers without an approval can start, against the server core on the simulated
// platform over loopback sockets from several addresses (127.0.0.x): each is refused or bounded,
// the process lives with few threads and little memory, another client's GetServerName is answered
// within 1 s throughout, and the activity log keeps its history.
#include <sys/resource.h>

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

#include "core/datasnap/DSRowCodec.h"
#include "core/datasnap/DSWireJson.h"
#include "core/servercore/ActivityLog.h"
#include "support/SourceClient.h"
#include "unit/ServerFixture.h"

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

std::string Get(const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: SHOPPC\r\nContent-Length: 0\r\n\r\n";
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

// Each class of flood: its size, and how many requests may be left waiting for their answer.
struct TFloodCase {
  const char* Name;
  int Connections;  // spread over the three addresses
  int RequestsPerConnection;
  std::function<std::string(int connection, int request)> Method;  // the path after the class
  bool OperatorAway;                                               // approval questions stay open
  int MayWait;
};

TEST_F(FloodTest, EachFloodIsRefusedOrBoundedAndTheLogKeepsItsHistory) {
  F.Prompts.QueueAnswer(TPromptAnswer::Yes);
  F.Client()->dtmdlServerMethods()->RegisterDevice(Tablet);
  const TFloodCase cases[] = {
      {"approval requests", 1500, 1, [](int c, int) { return "RegisterDevice/DEVICE-" + std::to_string(c); }, true,
       3},  // one question per address
      {"commands of unknown devices", 30, 1000,
       [](int c, int r) { return "PressEnter/VISITOR-" + std::to_string(c * 1000 + r); }, false, 0},
  };
  for (const TFloodCase& c : cases) {
    F.Prompts.SetHoldQuestions(c.OperatorAway);
    const int threadsBefore = ThreadCount();
    const long rssBefore = ProcStatusKb("VmRSS:");
    const size_t logBefore = Activity().size();
    TFloodOutcome out = Flood([&](TFloodOutcome& o) {
      for (int i = 0; i < c.Connections; ++i)
        o.Clients.push_back(std::make_unique<TSourceClient>(Sources[i % 3], F.HttpPort()));
      for (int sent = 0; sent < c.RequestsPerConnection; sent += 100) {
        const int batch = std::min(100, c.RequestsPerConnection - sent);
        for (int i = 0; i < c.Connections; ++i) {
          std::string requests;
          for (int r = sent; r < sent + batch; ++r) requests += Get(Rest + c.Method(i, r));
          ASSERT_TRUE(o.Clients[i]->Send(requests)) << c.Name << " " << i;
        }
        for (auto& client : o.Clients)
          for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.OperatorAway ? 100 : 10000);
               Count(client->Read(10), "HTTP/1.1 ") < sent + batch && std::chrono::steady_clock::now() < until;) {}
      }
    });
    int answered = 0, waiting = 0;
    for (auto& client : out.Clients) {
      answered += Count(client->Read(0), "HTTP/1.1 ");
      waiting += c.RequestsPerConnection - Count(client->Read(0), "HTTP/1.1 ");
    }
    const std::string log = Activity();
    std::printf(
        "%s: %d requests, %d answered, %d waiting; threads %d before, peak %d; RSS %ld KB before, "
        "peak %ld KB; activity log +%zu bytes; another client waited at most %lld ms\n",
        c.Name, c.Connections * c.RequestsPerConnection, answered, waiting, threadsBefore, out.PeakThreads, rssBefore,
        out.PeakRssKb, log.size() - logBefore, static_cast<long long>(out.WorstBystanderMs));
    EXPECT_LE(waiting, c.MayWait) << c.Name;
    EXPECT_LE(out.PeakThreads, threadsBefore + 10) << c.Name;
    EXPECT_LT(out.WorstBystanderMs, 1000) << c.Name;
    EXPECT_LT(log.size() - logBefore, 64u * 1024) << c.Name;
    EXPECT_NE(log.find(" start port="), std::string::npos) << c.Name;
    EXPECT_NE(log.find(" approved device=" + Tablet), std::string::npos) << c.Name;
    F.Prompts.SetHoldQuestions(false);
    F.Prompts.CloseOpenQuestions();
  }
  // What was only counted comes as one line per address, at the latest at the exit.
  ASSERT_TRUE(F.Rig.Shutdown());
  const std::string log = Activity();
  for (const char* source : Sources)
    EXPECT_NE(log.find(std::string(" unapproved address=") + source + " seconds="), std::string::npos) << source;
  EXPECT_NE(log.find(" command-failed="), std::string::npos);
  EXPECT_LT(log.find(" unapproved "), log.find(" exit\r\n"));
}

// RegisterDevice over the TCP protocol: connect, then the call with the device ID in its row.
std::string TcpRegister(const std::string& id) {
  TDSRowWriter row;
  row.Bytes(DSEncodeText(id), true);
  std::string s = R"({"method":"connect","params":[{}]})"
                  R"({"method":"execute","params":[{"fields":[0,0,"DataSnap.ServerMethod",)"
                  R"("TdtmdlServerMethods.RegisterDevice"]},)";
  DSWriteData(s, int64_t(row.Row().size()), row.Row());
  return s + "]}";
}

// Approval requests over each transport left waiting for the operator, as many as may wait: the
// server goes on with no thread more for each, serves others meanwhile, and answers every one of them
// when the operator does.
TEST_F(FloodTest, WaitingApprovalsHoldNoThreadEach) {
  F.Prompts.SetHoldQuestions(true);
  const int threadsBefore = ThreadCount();
  struct TWaiter {
    std::unique_ptr<TSourceClient> Client;
    std::string Answer;  // what comes once the operator has answered
  };
  std::vector<TWaiter> waiters;
  for (size_t i = 0; i < TDeviceRegistration::kMaxWaiting; ++i) {
    const std::string source = "127.0.0." + std::to_string(i + 1), id = "WAITING-" + std::to_string(i);
    const std::string tcp = TcpRegister(id);
    const struct {
      int Port;
      std::string Request, Answer;
    } transports[] = {
        {F.TcpPort(), tcp, "Not approved"},
        {F.HttpPort(), Get(Rest + "RegisterDevice/" + id), "{\"error\":\"Not approved\"}"},
        {F.HttpPort(),
         "PUT /datasnap/tunnel?dss=0 HTTP/1.1\r\nHost: SHOPPC\r\nContent-Length: " + std::to_string(tcp.size()) +
             "\r\n\r\n" + tcp,
         "{\"response\":[\""},
    };
    const auto& t = transports[i % 3];
    waiters.push_back({std::make_unique<TSourceClient>(source.c_str(), t.Port), t.Answer});
    ASSERT_TRUE(waiters.back().Client->Send(t.Request)) << i;
  }
  TDeviceRegistration& registration = F.Core->Registration();
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       registration.Waiting() < waiters.size() && std::chrono::steady_clock::now() < until;)
    waiters[0].Client->Read(10);
  ASSERT_EQ(registration.Waiting(), waiters.size());
  const int threadsWaiting = ThreadCount();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(F.Http("GET", Rest + "GetServerName").find("SHOPPC"), std::string::npos);
  const int64_t bystanderMs = MsSince(start);
  for (auto& w : waiters) EXPECT_EQ(w.Client->Read(0).find(w.Answer), std::string::npos) << w.Client->Read(0);
  std::printf("%zu approvals waiting: threads %d before, %d while they wait; another client waited %lld ms\n",
              waiters.size(), threadsBefore, threadsWaiting, static_cast<long long>(bystanderMs));
  EXPECT_LE(threadsWaiting - threadsBefore, 2);  // the registration's thread, whatever the number waiting
  EXPECT_LT(bystanderMs, 1000);

  F.Prompts.SetHoldQuestions(false);  // the operator refuses them all
  F.Prompts.CloseOpenQuestions();
  for (auto& w : waiters) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         w.Client->Read(10).find(w.Answer) == std::string::npos && std::chrono::steady_clock::now() < until;) {}
    EXPECT_NE(w.Client->Read(0).find(w.Answer), std::string::npos) << w.Client->Read(0);
  }
  // The tunnelled call's answer is in its session's output.
  const std::string& put = waiters[2].Client->Read(0);
  const size_t p = put.find("{\"response\":[\"") + 14;
  const std::string sid = put.substr(p, put.find('"', p) - p);
  EXPECT_NE(F.Http("GET", "/datasnap/tunnel?dss=" + sid + "&c=100000").find("Not approved"), std::string::npos);
  EXPECT_EQ(registration.Waiting(), 0u);
}

}  // namespace
}  // namespace vantrel::test
