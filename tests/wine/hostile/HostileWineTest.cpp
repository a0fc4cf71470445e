// The Windows server under Wine against a representative part of the hostile peers of the native
// table test (support/HostileRequests.h): nested JSON at the REST entries and the tunnel, the
// largest body read, 10,000 headers, a 1 MB URL, NUL bytes and invalid UTF-8 in a device ID and in
// the path, and WebSocket frames to the pendant's socket (oversized, unmasked, fragmented without
// end, a flood never read). Each gets a clear error or a closed connection, while a TCP client
// calling GetServerVersion on its own connection each time is answered within 1 s throughout; after
// 100 of the heaviest the memory of the server's process (as Linux sees it) is within 5 MB of before.
// Requests another web site's page can make a browser send, and custom texts that would press
// system keys, are refused before anything runs.
// The tunnel's caps: sessions of one address, the replies a session leaves untaken.
// Last, a flood of approval requests from three addresses while nobody answers the box: one request
// per address waits, the rest are refused at once, and the threads and memory stay few.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ServerClient.h"
#include "WineConsts.h"
#include "WineHarness.h"
#include "server/ServerIds.h"
#include "support/HostileRequests.h"
#include "support/SourceClient.h"

using namespace vantrel;
using namespace vantrel::wine;
using namespace vantrel::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int HttpPort = 8888;
const std::string Approved = "6A7B8C9D-0E1F-4A2B-8C3D-4E5F6A7B8C9D";  // in the settings file

TWineSession& W() { return TWineSession::Get(); }

// The native table's cases this test sends, by name.
const std::vector<std::string> WineCaseNames = {
    "nested arrays in a REST body",
    "nested objects in a REST body",
    "nested arrays in a PUT body",
    "nested JSON through the tunnel",
    "4,097 values in a REST body",
    "a brace and 8 KB of commas through the tunnel",
    "the largest body the server reads",
    "10,000 headers",
    "a 1 MB URL",
    "NUL bytes in a device ID",
    "invalid UTF-8 in a device ID",
    "a raw NUL byte in the path",
    "raw invalid UTF-8 in the path",
    "an oversized WebSocket frame",
    "an unmasked WebSocket frame",
    "a WebSocket message fragmented without end",
    "a flood of small WebSocket messages, never read",
};

std::vector<THostileCase> WineCases() {
  std::vector<THostileCase> all = HostileCases(), picked;
  for (const std::string& name : WineCaseNames)
    for (THostileCase& c : all)
      if (c.Name == name) picked.push_back(std::move(c));
  return picked;
}

std::string ProcFile(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The Linux process that runs the server's program in this session's prefix (Wine gives it the
// program's command line), not its key guard; -1 when there is none.
pid_t ServerLinuxPid() {
  const std::string prefix = std::string("WINEPREFIX=") + W().Prefix() + '\0';
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    const std::string cmdline = ProcFile(pid, "cmdline");
    if (cmdline.find("VantrelProServer.exe") == std::string::npos ||
        cmdline.find("--vantrel-key-guard") != std::string::npos)
      continue;
    if (('\0' + ProcFile(pid, "environ")).find('\0' + prefix) != std::string::npos) return pid;
  }
  return -1;
}

long StatusValue(pid_t pid, const std::string& key) {
  std::istringstream in(ProcFile(pid, "status"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}
long RssKb(pid_t pid) { return StatusValue(pid, "VmRSS:"); }

// Another client, on a thread of its own: GetServerVersion over TCP, a new connection for every
// call, one call every 25 ms or so; the longest call since the last Take and whether every call was
// answered.
class TBystander {
 public:
  TBystander()
      : FThread([this] {
          while (!FStop) {
            const auto start = Clock::now();
            bool ok = false;
            try {
              auto client = ServerClient();
              client->SetAnswerTimeouts(5000, 5000);
              ok = client->dtmdlServerMethods()->GetServerVersion() == 1;
            } catch (...) {}
            const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
            long worst = FWorstMs.load();
            while (ms > worst && !FWorstMs.compare_exchange_weak(worst, ms)) {}
            if (!ok) ++FFailures;
            ++FCalls;
            // Leaves most of the processor time to the server and the hostile peer.
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
          }
        }) {}
  ~TBystander() {
    FStop = true;
    FThread.join();
  }
  struct TFigures {
    long WorstMs, Calls, Failures;
  };
  // Waits for the call under way to end so that it counts, then starts afresh.
  TFigures Take() {
    const long calls = FCalls;
    WaitUntil([&] { return FCalls > calls; }, 6000);
    return {FWorstMs.exchange(0), FCalls.exchange(0), FFailures.exchange(0)};
  }

 private:
  std::atomic<bool> FStop{false};
  std::atomic<long> FWorstMs{0}, FCalls{0}, FFailures{0};
  std::thread FThread;
};

class HostileWine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    W().ResetServerSettings();
    const std::string folder = W().UnixPath(ServerSettingsFolder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/VantrelProServer.ini", std::ios::binary) << "[Devices]\r\n"
                                                                      << Approved << "=" << Approved << "\r\n";
    Server = new TWineProcess(W().Exe("src/server/VantrelProServer.exe"), {});
    ASSERT_TRUE(WaitUntil([] { return TcpPortOpen(330) && TcpPortOpen(HttpPort); }, 30000)) << "server not listening";
    Pid = ServerLinuxPid();
    ASSERT_GT(Pid, 0) << "no Linux process runs the server";
  }
  static void TearDownTestSuite() {
    if (Server) {
      W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
      EXPECT_EQ(Server->Wait(15000), 0) << "no orderly exit";
    }
    delete Server;
    Server = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(Server && Server->Running()) << "the server has ended"; }

  static inline TWineProcess* Server = nullptr;
  static inline pid_t Pid = -1;
};

TEST_F(HostileWine, EachGetsAnErrorOrAClosedConnectionWhileAnotherClientIsServed) {
  const std::vector<THostileCase> cases = WineCases();
  ASSERT_EQ(cases.size(), WineCaseNames.size()) << "a case of the native table was renamed";
  TBystander bystander;
  long slowest = 0;
  for (const THostileCase& c : cases) {
    const auto start = Clock::now();
    EXPECT_EQ(RunHostileCase(HttpPort, c), "") << c.Name;
    const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    const TBystander::TFigures f = bystander.Take();
    std::printf("%-50s %5ld ms; other client: %ld calls, slowest %ld ms\n", c.Name.c_str(), ms, f.Calls, f.WorstMs);
    slowest = std::max(slowest, f.WorstMs);
    EXPECT_EQ(f.Failures, 0) << c.Name << ": another client's call failed";
    EXPECT_LT(f.WorstMs, 1000) << c.Name << ": another client waited " << f.WorstMs << " ms";
    ASSERT_TRUE(Server->Running()) << c.Name << " ended the server";
  }
  std::printf("slowest answer to the other client: %ld ms\n", slowest);
}

TEST_F(HostileWine, MemoryComesBackAfterAHundred) {
  std::vector<THostileCase> heavy;
  for (const THostileCase& c : WineCases())
    if (c.Bytes.size() >= 100000) heavy.push_back(c);
  ASSERT_GE(heavy.size(), 5u);
  TBystander bystander;
  for (int i = 0; i < 2 * int(heavy.size()); ++i) RunHostileCase(HttpPort, heavy[i % heavy.size()]);  // heaps settle
  const long before = RssKb(Pid);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(RunHostileCase(HttpPort, heavy[i % heavy.size()]), "") << heavy[i % heavy.size()].Name;
  const long after = RssKb(Pid);
  const TBystander::TFigures f = bystander.Take();
  std::printf("server RSS before %ld KB, after 100 hostile requests %ld KB; other client: %ld calls, slowest %ld ms\n",
              before, after, f.Calls, f.WorstMs);
  EXPECT_LE(std::labs(after - before), 5 * 1024) << "before " << before << " KB, after " << after << " KB";
  EXPECT_EQ(f.Failures, 0) << "another client's call failed";
  EXPECT_LT(f.WorstMs, 1000) << "another client waited " << f.WorstMs << " ms";
  ASSERT_TRUE(Server->Running()) << "the server has ended";
}

// Requests a page of another web site can make a browser send are refused before anything runs
// (no activity line, no key); the server's own origin, a request without Origin, the pendant's page and
// socket and the monitor's TCP calls are served. A custom text that would press the Windows key,
// or is too long, is refused before a key goes down.
TEST_F(HostileWine, OtherSitesAndSystemKeysAreRefused) {
  auto monitor = ServerClient();
  const std::string name = monitor->dtmdlServerMethods()->GetServerName();
  ASSERT_FALSE(name.empty());
  const std::string own = "http://127.0.0.1:8888", rest = "/datasnap/rest/TdtmdlServerMethods/";
  auto get = [](const std::string& path, const std::string& headers) {
    return "GET " + path + " HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n";
  };
  const std::string host = "Host: 127.0.0.1:8888\r\n", foreign = "Origin: http://evil.example\r\n";
  const std::string ws = "GET /pendant/ws HTTP/1.1\r\n" + host +
                         "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
  // Commands of the approved device type a text of their own (its activity line shows whether the
  // command ran; lines of devices that are not approved are only counted once an address has sent
  // many).
  const std::string type = rest + "ExecuteCustomCommand/" + Approved + "/";
  const struct {
    std::string Name, Request;
    int Status;
    const char* Text;
  } cases[] = {
      {"foreign GET", get(type + "G1", host + foreign), 403, "G1"},
      {"foreign text/plain POST",
       "POST " + rest + "%22ExecuteCustomCommand%22/" + Approved + " HTTP/1.1\r\n" + host + foreign +
           "Content-Type: text/plain\r\nContent-Length: 4\r\nConnection: close\r\n\r\n\"G2\"",
       403, "G2"},
      {"foreign tunnel",
       "PUT /datasnap/tunnel?dss=0&c=5 HTTP/1.1\r\n" + host + foreign +
           "Content-Length: 5\r\nConnection: close\r\n\r\nxxxxx",
       403, nullptr},
      {"foreign WebSocket", ws + foreign + "\r\n", 403, nullptr},
      {"null origin", get(type + "G3", host + "Origin: null\r\n"), 403, "G3"},
      {"foreign host", get(type + "G4", "Host: evil.example:8888\r\n"), 403, "G4"},
      {"OPTIONS", "OPTIONS " + type + "G5 HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 204, "G5"},
      {"own origin", get(type + "G6", host + "Origin: " + own + "\r\n"), 200, "G6"},
      {"own name", get(type + "G7", "Host: " + name + ":8888\r\nOrigin: http://" + name + ":8888\r\n"), 200, "G7"},
      {"no origin", get(rest + "GetServerVersion", host), 200, nullptr},
      {"own page", get("/pendant/", host), 200, nullptr},
      {"own WebSocket", ws + "Origin: " + own + "\r\n\r\n", 101, nullptr},
  };
  for (const auto& c : cases) {
    const std::string head = AnswerHead(HttpPort, c.Request);
    EXPECT_EQ(AnswerStatus(head), c.Status) << c.Name << ": " << head;
    EXPECT_EQ(head.find("Access-Control-Allow"), std::string::npos) << c.Name << ": " << head;
  }
  const std::string log = W().UnixPath(ServerSettingsFolder) + "/Activity.log";
  auto activity = [&] {
    std::ifstream in(log, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_TRUE(WaitUntil([&] { return activity().find("Command=G7 ") != std::string::npos; }, 10000)) << activity();
  for (const auto& c : cases)
    if (c.Text)
      EXPECT_EQ(activity().find(std::string("Command=") + c.Text + " ") != std::string::npos, c.Status == 200)
          << c.Name << "\n"
          << activity();

  const std::pair<std::string, std::string> texts[] = {
      {"[CMD\r", "\"[\" (U+005B) would press the Windows key"},
      {std::string(65, 'A'), "65 characters, longer than 64"},
  };
  for (const auto& [text, error] : texts) {
    try {
      monitor->dtmdlServerMethods()->ExecuteCustomCommand(Approved, text);
      ADD_FAILURE() << "typed " << text;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("Command text refused: " + error), std::string::npos) << e.what();
    }
  }
}

}  // namespace

// One request from source on a connection of its own (closed by the server after its answer); what
// came back.
static std::string FromSource(const char* source, const std::string& request) {
  TSourceClient client(source, HttpPort);
  if (!client.Send(request)) return "";
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < until) {
    const std::string& r = client.Read(50);
    const size_t head = r.find("\r\n\r\n"), length = r.find("Content-Length: ");
    if (head != std::string::npos && length != std::string::npos &&
        r.size() >= head + 4 + std::stoul(r.substr(length + 16)))
      break;
  }
  return client.Read(0);
}

// The tunnel's bounds: sessions of one address, and the replies a session leaves untaken.
TEST_F(HostileWine, TunnelSessionsAndTheirOutputAreCapped) {
  TBystander bystander;
  int refused = 0;
  for (int i = 0; i < 70; ++i)
    refused += FromSource("127.0.0.5", Request("PUT", "/datasnap/tunnel?dss=0")).find("Too many tunnel sessions") !=
               std::string::npos;
  EXPECT_EQ(refused, 70 - 64);

  const std::string put =
      FromSource("127.0.0.6", Request("PUT", "/datasnap/tunnel?dss=0", R"({"method":"connect","params":[{}]})"));
  const size_t p = put.find("{\"response\":[\"");
  ASSERT_NE(p, std::string::npos) << put;
  const std::string sid = put.substr(p + 14, put.find('"', p + 14) - p - 14);
  const std::string prepare =
      R"({"method":"prepare","params":[-1,0,"DataSnap.ServerMethod","TdtmdlServerMethods.GetJobProgress"]})";
  std::string requests;
  while (requests.size() + prepare.size() < 768 * 1024) requests += prepare;
  for (int i = 0; i < 2; ++i) FromSource("127.0.0.6", Request("PUT", "/datasnap/tunnel?dss=" + sid, requests));
  size_t output = 0;
  bool tooMany = false;
  for (;;) {
    const std::string r = FromSource("127.0.0.6", Request("GET", "/datasnap/tunnel?dss=" + sid + "&c=1048576"));
    if (r.rfind("HTTP/1.1 200", 0) != 0) break;
    output += r.size();
    tooMany |= r.find("Too many replies not taken") != std::string::npos;
  }
  const TBystander::TFigures f = bystander.Take();
  std::printf(
      "tunnel: %d of 70 sessions of one address refused; untaken output %zu bytes; other client: slowest %ld ms\n",
      refused, output, f.WorstMs);
  EXPECT_TRUE(tooMany);
  EXPECT_LE(output, 1024u * 1024 + 70 * 1024);
  EXPECT_EQ(f.Failures, 0) << "another client's call failed";
  EXPECT_LT(f.WorstMs, 1000) << "another client waited " << f.WorstMs << " ms";
  ASSERT_TRUE(Server->Running()) << "the server has ended";
}

TEST_F(HostileWine, ApprovalRequestsWaitAtMostOnePerAddress) {
  const char* const sources[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
  constexpr int kRequests = 300;
  TBystander bystander;
  const long threadsBefore = StatusValue(Pid, "Threads:"), rssBefore = RssKb(Pid);
  long threadsPeak = threadsBefore, rssPeak = rssBefore;
  std::vector<std::unique_ptr<TSourceClient>> clients;
  for (int i = 0; i < kRequests; ++i) {
    clients.push_back(std::make_unique<TSourceClient>(sources[i % 3], HttpPort));
    ASSERT_TRUE(clients.back()->Send("GET " + kRest + "RegisterDevice/DEVICE-" + std::to_string(i) +
                                     " HTTP/1.1\r\nHost: 127.0.0.1:8888\r\nContent-Length: 0\r\n\r\n"))
        << i;
    threadsPeak = std::max(threadsPeak, StatusValue(Pid, "Threads:"));
    rssPeak = std::max(rssPeak, RssKb(Pid));
  }
  int waiting = 0, refused = 0;
  for (auto& c : clients) {
    const std::string& r = c->Read(2000);
    if (r.empty()) ++waiting;
    else if (r.find("already waiting") != std::string::npos) ++refused;
    threadsPeak = std::max(threadsPeak, StatusValue(Pid, "Threads:"));
  }
  const TBystander::TFigures f = bystander.Take();
  std::printf(
      "approval requests: %d, %d refused at once, %d waiting; server threads %ld before, peak %ld; RSS %ld KB "
      "before, peak %ld KB; other client: %ld calls, slowest %ld ms\n",
      kRequests, refused, waiting, threadsBefore, threadsPeak, rssBefore, rssPeak, f.Calls, f.WorstMs);
  EXPECT_LE(waiting, 3);
  EXPECT_EQ(refused + waiting, kRequests);
  EXPECT_LE(threadsPeak, threadsBefore + 10);
  EXPECT_EQ(f.Failures, 0) << "another client's call failed";
  EXPECT_LT(f.WorstMs, 1000) << "another client waited " << f.WorstMs << " ms";
  ASSERT_TRUE(Server->Running()) << "the server has ended";
}
