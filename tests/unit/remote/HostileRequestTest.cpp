// Hostile requests over real loopback sockets against VantrelServerSim (the server core on the
// simulated platform, in a process of its own, so that a crash shows as a dead process and its
// memory can be read): each gets a clear error or a closed connection, the process lives, other
// clients are served within 1 s throughout, and memory comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <future>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/LoopbackHttp.h"
#include "support/SourceClient.h"
#include "support/HostileRequests.h"
#include "unit/TempDir.h"

namespace vantrel::test {
namespace {

class HostileRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Server = std::make_unique<TChildProcess>(std::vector<std::string>{
        VANTREL_SERVERSIM, "--port", "0", "--http-port", "0", "--root", Dir.Str(), "--computer-name", "SHOP-SIM",
        "--approve", "DEV-A", "--answer-prompts", "no", "--quiet"});
    const std::string line = Server->WaitFor("LISTENING", 20000);  // "LISTENING tcp N http M"
    ASSERT_FALSE(line.empty()) << "the server did not start";
    HttpPort = std::stoi(line.substr(line.rfind(' ') + 1));
    TcpPort = std::stoi(line.substr(line.find("tcp ") + 4));
  }

  // Runs hostile() on a thread of its own while this thread calls GetServerName over and over
  // from an address of its own (the attacker's address may be at its own budget, which refuses
  // its other connections by design); the longest a call took.
  template <class F>
  int64_t WorstBystanderMs(F hostile) {
    auto done = std::async(std::launch::async, hostile);
    int64_t worst = 0;
    do {
      PeakRssKb = std::max(PeakRssKb, Server->RssKb());
      PeakThreads = std::max(PeakThreads, Server->Threads());
      auto start = std::chrono::steady_clock::now();
      std::string r = BystanderCall();
      worst = std::max<int64_t>(
          worst,
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
      if (r.find("SHOP-SIM") == std::string::npos) return INT64_MAX;
    } while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
    done.get();
    return worst;
  }

  // One GetServerName on a new connection from 127.0.0.9; what came back within 10 s.
  std::string BystanderCall() {
    TSourceClient client("127.0.0.9", HttpPort);
    client.Send("GET " + kRest + "GetServerName HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client.Read(100).find("SHOP-SIM") == std::string::npos && std::chrono::steady_clock::now() < until) {}
    return client.Read(0);
  }

  TTempDir Dir;
  std::unique_ptr<TChildProcess> Server;
  int HttpPort = 0;
  int TcpPort = 0;
  long PeakRssKb = 0, PeakThreads = 0;  // of the server, sampled while a hostile peer runs
};

// Sends bytes to a port and waits for one of the answers, or the end of the connection when answer
// is empty; "" when so, else what came.
std::string SendExpecting(int port, const std::string& bytes, const std::string& answer) {
  TRawClient client(port);
  client.Send(bytes);
  client.ReadUntil([&](const std::string& r) { return !answer.empty() && r.find(answer) != std::string::npos; }, 10000);
  if (answer.empty() ? client.Closed() : client.Received().find(answer) != std::string::npos) return "";
  return "answer: " + client.Received().substr(0, 200);
}

std::string Repeat(const std::string& head, const std::string& unit, size_t bytes, const std::string& tail = "") {
  std::string s = head;
  while (s.size() + unit.size() + tail.size() <= bytes) s += unit;
  return s + tail;
}

// Sends a request with a body on a connection of its own and reads the whole answer.
std::string HttpWithBody(int port, const std::string& verb, const std::string& target, const std::string& body) {
  TRawClient client(port);
  client.Send(Request(verb, target, body));
  client.ReadToEnd(10000);
  return client.Received();
}

std::string TunnelSid(const std::string& reply) {
  const size_t p = reply.find("{\"response\":[\"");
  return p == std::string::npos ? "" : reply.substr(p + 14, reply.find('"', p + 14) - p - 14);
}

TEST_F(HostileRequestTest, EachGetsAnErrorOrAClosedConnectionWhileOthersAreServed) {
  for (const THostileCase& c : HostileCases()) {
    std::string outcome;
    const int64_t worst = WorstBystanderMs([&] { outcome = RunHostileCase(HttpPort, c); });
    EXPECT_EQ(outcome, "") << c.Name;
    EXPECT_LT(worst, 1000) << c.Name << ": another client waited " << worst << " ms";
    ASSERT_EQ(waitpid(Server->Pid(), nullptr, WNOHANG), 0) << c.Name << " ended the server";
  }
}

TEST_F(HostileRequestTest, MemoryComesBackAfterAHundred) {
  std::vector<THostileCase> heavy;
  for (const THostileCase& c : HostileCases())
    if (c.Bytes.size() >= 100000) heavy.push_back(c);
  ASSERT_GE(heavy.size(), 5u);
  for (int i = 0; i < 20; ++i) RunHostileCase(HttpPort, heavy[i % heavy.size()]);  // the allocator's pools settle
  const long before = Server->RssKb();
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(RunHostileCase(HttpPort, heavy[i % heavy.size()]), "") << heavy[i % heavy.size()].Name;
  const long after = Server->RssKb();
  std::printf("RSS before %ld KB, after 100 hostile requests %ld KB\n", before, after);
  EXPECT_LE(std::labs(after - before), 5 * 1024) << "before " << before << " KB, after " << after << " KB";
  EXPECT_NE(HttpOnce(HttpPort, "GET", kRest + "GetServerName").find("SHOP-SIM"), std::string::npos);
}

// Each way a client could make the server spend memory, sessions or threads beyond its budget: the
// attack is refused or bounded, the server lives, another client is served within 1 s, and the
// server's memory and threads stay within what its budgets allow.
TEST_F(HostileRequestTest, EachAttackClassStaysWithinItsBudget) {
  constexpr size_t kMB = 1024 * 1024;
  const std::string connect = R"({"method":"connect","params":[{}]})";
  const std::string prepare =
      R"({"method":"prepare","params":[-1,0,"DataSnap.ServerMethod","TdtmdlServerMethods.GetJobProgress"]})";
  struct TAttack {
    const char* Class;
    const char* Name;
    std::function<std::string()> Run;  // "" when refused or bounded as it must be
    long RssBudgetKb;                  // how much the server's memory may grow while it runs
  };
  const TAttack attacks[] = {
      {"amplification", "a brace and 1 MB of commas over TCP",
       [&] { return SendExpecting(TcpPort, Repeat("{", ",", kMB), "Malformed message"); }, 8 * 1024},
      {"amplification", "a message of 1 MB of values over TCP",
       [&] { return SendExpecting(TcpPort, Repeat("{\"a\":[", "0,", kMB, "0]}"), "Message has too many values"); },
       8 * 1024},
      {"amplification", "a TCP request over 1 MB",
       [&] { return SendExpecting(TcpPort, Repeat("{\"a\":\"", "\xE9", kMB + 16, "\"}"), "Message too large"); },
       8 * 1024},
      {"amplification", "sixteen half-sent requests of 1 MB at once",
       [&] {
         std::vector<std::unique_ptr<TRawClient>> clients;
         for (int i = 0; i < 16; ++i) {
           clients.push_back(std::make_unique<TRawClient>(TcpPort));
           clients.back()->Send(Repeat("{\"a\":\"", "\xE9", kMB - 16));
         }
         // The server has read them all and holds them.
         const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         while (UnreadBy(TcpPort) > 0 && std::chrono::steady_clock::now() < until)
           PeakRssKb = std::max(PeakRssKb, Server->RssKb());
         PeakRssKb = std::max(PeakRssKb, Server->RssKb());
         return UnreadBy(TcpPort) > 0 ? std::string("not read") : std::string();
       },
       64 * 1024},  // the address's 32 MB held, the allocator's arenas of the threads
      {"amplification", "a REST body of 1 MB of values",
       [&] {
         return SendExpecting(HttpPort, Request("POST", kRest + "%22KeepAlive%22/", Repeat("[", "0,", kMB - 2, "0]")),
                              "Message has too many values");
       },
       8 * 1024},
      {"amplification", "a tunnelled message of 1 MB of values",
       [&] {
         return SendExpecting(HttpPort, Request("PUT", "/datasnap/tunnel?dss=0", Repeat("{\"a\":[", "0,", kMB - 2)),
                              "HTTP/1.1 200 OK");
       },
       8 * 1024},
      {"tunnel sessions", "a tunnel session whose output is never taken",
       [&] {
         std::string sid = TunnelSid(HttpWithBody(HttpPort, "PUT", "/datasnap/tunnel?dss=0", connect));
         if (sid.empty()) return std::string("no session");
         const std::string requests = Repeat("", prepare, kMB - 1024);
         for (int i = 0; i < 3; ++i) HttpWithBody(HttpPort, "PUT", "/datasnap/tunnel?dss=" + sid, requests);
         size_t output = 0;
         bool refused = false;
         for (;;) {
           std::string r = HttpOnce(HttpPort, "GET", "/datasnap/tunnel?dss=" + sid + "&c=1048576");
           if (r.rfind("HTTP/1.1 200", 0) != 0) break;
           output += r.size();
           refused |= r.find("Too many replies not taken") != std::string::npos;
         }
         if (!refused) return "not refused after " + std::to_string(output) + " bytes";
         return output <= kMB + 70 * 1024 ? std::string() : "output " + std::to_string(output);
       },
       32 * 1024},  // the output itself is checked to the byte above; RSS also holds the threads' arenas
      {"tunnel sessions", "100 tunnel sessions from one address",
       [&] {
         int refused = 0;
         for (int i = 0; i < 100; ++i)
           refused += HttpOnce(HttpPort, "PUT", "/datasnap/tunnel?dss=0").find("Too many tunnel sessions") !=
                      std::string::npos;
         return refused >= 36 ? std::string() : "only " + std::to_string(refused) + " refused";
       },
       4 * 1024},
      {"REST sessions", "300 new REST sessions from one address",
       [&] {
         std::string first = HttpOnce(HttpPort, "GET", kRest + "GetServerName");
         const size_t p = first.find("dssession=");
         if (p == std::string::npos) return std::string("no session");
         const std::string id = first.substr(p + 10, first.find(',', p) - p - 10);
         for (int i = 0; i < 300; ++i) HttpOnce(HttpPort, "GET", kRest + "GetServerName");
         std::string again = HttpOnce(HttpPort, "GET", kRest + "GetServerName", "Pragma: dssession=" + id + "\r\n");
         return std::string(again.find("403") != std::string::npos ? "" : "the first session is still there");
       },
       4 * 1024},
  };
  for (const TAttack& a : attacks) {
    const long rssBefore = Server->RssKb(), threadsBefore = Server->Threads();
    PeakRssKb = rssBefore;
    PeakThreads = threadsBefore;
    std::string outcome;
    const int64_t worst = WorstBystanderMs([&] { outcome = a.Run(); });
    EXPECT_EQ(outcome, "") << a.Class << ": " << a.Name;
    EXPECT_LT(worst, 1000) << a.Name << ": another client waited " << worst << " ms";
    EXPECT_LE(PeakRssKb - rssBefore, a.RssBudgetKb) << a.Name;
    EXPECT_LE(PeakThreads - threadsBefore, 16) << a.Name;  // added while reads take long
    std::printf("%-16s %-48s peak RSS +%6ld KB (budget %6ld KB), threads +%ld, bystander %lld ms\n", a.Class, a.Name,
                PeakRssKb - rssBefore, a.RssBudgetKb, PeakThreads - threadsBefore, (long long)worst);
    ASSERT_EQ(waitpid(Server->Pid(), nullptr, WNOHANG), 0) << a.Name << " ended the server";
  }
}

}  // namespace
}  // namespace vantrel::test
