// Job events of the Windows server under Wine, with the stand-in as the control software (its
// progress form opens when a job starts and closes when it ends) and a webhook receiver on loopback:
// 1. a job that runs, is paused (Space) longer than JobStillSeconds, resumes and ends gives the lines
//    job-started, job-still, job-moving and job-ended (with its duration) in the activity log, and
//    one delivered POST per event at the receiver within 5 s of the event, though the receiver fails
//    the first two attempts;
// 2. a receiver that never answers holds up neither the calls of a client nor the capture.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "ServerClient.h"
#include "WineConsts.h"
#include "WineHarness.h"
#include "server/ServerIds.h"
#include "support/LoopbackListener.h"

using namespace vantrel;
using namespace vantrel::wine;

namespace {

const char* StandInTitle = "Vantrel Control Software";
const std::string Tablet = "3D4E5F60-7182-4394-A5B6-C7D8E9F0A1B2";

TWineSession& W() { return TWineSession::Get(); }
std::string Folder() { return W().UnixPath(ServerSettingsFolder); }
std::string ActivityLog() { return Folder() + "/Activity.log"; }

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A webhook receiver: answers each POST as told by its number (0-based): 500, never, or 200.
class TReceiver {
 public:
  enum class TAnswer { Ok, Fail, Never };
  struct TPost {
    double At;
    std::string Body;
    TAnswer Answer;
  };
  explicit TReceiver(std::function<TAnswer(size_t)> script) : FScript(std::move(script)) {
    FSocket = vantrel::test::ListenOnLoopback(16, FPort);
    FThread = std::thread([this] { Serve(); });
  }
  ~TReceiver() {
    FStop = true;
    shutdown(FSocket, SHUT_RDWR);
    close(FSocket);
    FThread.join();
    for (int s : FHeld) close(s);
  }
  int Port() const { return FPort; }
  std::vector<TPost> Posts() {
    std::lock_guard<std::mutex> g(FLock);
    return FPosts;
  }

 private:
  void Serve() {
    while (!FStop) {
      int c = accept(FSocket, nullptr, nullptr);
      if (c < 0) return;
      std::string in;
      char buf[4096];
      size_t head = std::string::npos, need = 0;
      while (true) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        in.append(buf, size_t(n));
        if (head == std::string::npos && (head = in.find("\r\n\r\n")) != std::string::npos) {
          size_t cl = in.find("Content-Length:");
          if (cl == std::string::npos) cl = in.find("content-length:");
          need = head + 4 + (cl == std::string::npos ? 0 : std::stoul(in.substr(cl + 15)));
        }
        if (head != std::string::npos && in.size() >= need) break;
      }
      TAnswer answer;
      {
        std::lock_guard<std::mutex> g(FLock);
        answer = FScript(FPosts.size());
        FPosts.push_back({NowSeconds(), head == std::string::npos ? "" : in.substr(head + 4), answer});
      }
      if (answer == TAnswer::Never) {
        FHeld.push_back(c);  // read, never answered
        continue;
      }
      const std::string reply = answer == TAnswer::Ok
                                    ? "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"
                                    : "HTTP/1.1 500 Busy\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)!write(c, reply.data(), reply.size());
      close(c);
    }
  }
  std::function<TAnswer(size_t)> FScript;
  int FSocket = -1, FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
  std::mutex FLock;
  std::vector<TPost> FPosts;
  std::vector<int> FHeld;
};

// The time of an activity-log line (local, ISO 8601 with milliseconds) in seconds since the epoch.
double LineTime(const std::string& line) {
  std::tm t{};
  int ms = 0;
  if (sscanf(line.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
             &t.tm_sec, &ms) != 7)
    return 0;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  t.tm_isdst = -1;
  return double(std::mktime(&t)) + ms / 1000.0;
}

std::string Line(const std::string& event) {
  for (const std::string& l : FileLines(ActivityLog()))
    if (l.size() > 24 && l.compare(24, event.size() + 1, event + " ") == 0) return l;
  return "";
}

std::string Field(const std::string& body, const std::string& key) {
  const std::string k = "\"" + key + "\":\"";
  size_t i = body.find(k);
  if (i == std::string::npos) return "";
  i += k.size();
  return body.substr(i, body.find('"', i) - i);
}

class JobEventsWine : public ::testing::Test {
 protected:
  void Start(int receiverPort, int jobSeconds) {
    W().ResetServerSettings();
    std::filesystem::create_directories(Folder());
    std::ofstream(Folder() + "/VantrelProServer.ini", std::ios::binary)
        << "[Settings]\r\nJobStillSeconds=3\r\nJobEventsURL=http://127.0.0.1:" << receiverPort << "/hook\r\n"
        << "[Devices]\r\n"
        << Tablet << "=" << Tablet << "\r\n";
    FStandIn = std::make_unique<TWineProcess>(
        W().Exe("src/standin/VantrelStandIn.exe"),
        std::vector<std::string>{"--progress-closes", "--job-seconds", std::to_string(jobSeconds)});
    ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", StandInTitle, 20000));
    FServer = std::make_unique<TWineProcess>(W().Exe("src/server/VantrelProServer.exe"), std::vector<std::string>{});
    ASSERT_TRUE(WaitUntil([] { return TcpPortOpen(330); }, 30000));
    W().Driver({"foreground", "ThunderRT6FormDC", StandInTitle});
  }
  void TearDown() override {
    if (FServer) {
      W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
      EXPECT_EQ(FServer->Wait(20000), 0);
    }
    if (FStandIn) FStandIn->Kill();
  }
  std::unique_ptr<TWineProcess> FStandIn, FServer;
};

}  // namespace

TEST_F(JobEventsWine, PausedJobGivesEachEventOnceInTheLogAndAtTheReceiver) {
  TReceiver receiver([](size_t n) { return n < 2 ? TReceiver::TAnswer::Fail : TReceiver::TAnswer::Ok; });
  ASSERT_NO_FATAL_FAILURE(Start(receiver.Port(), 6));
  auto client = ServerClient();
  auto& c = *client->dtmdlServerMethods();
  c.PressEnter(Tablet);
  ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", "Job progress", 10000));
  ASSERT_TRUE(WaitUntil([] { return !Line("job-started").empty(); }, 10000)) << ReadFile(ActivityLog());
  c.PressSpaceBar(Tablet);  // paused longer than JobStillSeconds
  ASSERT_TRUE(WaitUntil([] { return !Line("job-still").empty(); }, 15000)) << ReadFile(ActivityLog());
  c.PressSpaceBar(Tablet);  // on again
  ASSERT_TRUE(WaitUntil([] { return !Line("job-moving").empty(); }, 10000)) << ReadFile(ActivityLog());
  ASSERT_TRUE(W().WaitGone("ThunderRT6FormDC", "Job progress", 20000));
  ASSERT_TRUE(WaitUntil([] { return !Line("job-ended").empty(); }, 15000)) << ReadFile(ActivityLog());
  EXPECT_NE(Line("job-ended").find(" duration=0:00:"), std::string::npos) << Line("job-ended");
  ASSERT_TRUE(WaitUntil([&] { return receiver.Posts().size() >= 6; }, 10000));

  std::vector<TReceiver::TPost> delivered;
  for (const auto& p : receiver.Posts())
    if (p.Answer == TReceiver::TAnswer::Ok) delivered.push_back(p);
  const char* events[] = {"started", "still", "moving", "ended"};
  ASSERT_EQ(delivered.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(delivered[i].Body);
    EXPECT_EQ(Field(delivered[i].Body, "event"), events[i]);
    const double late = delivered[i].At - LineTime(Line(std::string("job-") + events[i]));
    std::printf("%s: POST delivered %.2f s after the event\n", events[i], late);
    EXPECT_LT(late, 5.0);
  }
  EXPECT_EQ(Field(receiver.Posts()[0].Body, "event"), "started");  // failed twice, then delivered
  EXPECT_EQ(Field(receiver.Posts()[1].Body, "event"), "started");
}

TEST_F(JobEventsWine, ReceiverThatNeverAnswersHoldsUpNothingElse) {
  TReceiver receiver([](size_t) { return TReceiver::TAnswer::Never; });
  ASSERT_NO_FATAL_FAILURE(Start(receiver.Port(), 4));
  auto client = ServerClient();
  auto& c = *client->dtmdlServerMethods();
  c.PressEnter(Tablet);
  ASSERT_TRUE(WaitUntil([&] { return !receiver.Posts().empty(); }, 15000));  // the first POST hangs
  double slowest = 0;
  std::string crc, first;
  while (Line("job-ended").empty()) {
    const double t0 = NowSeconds();
    EXPECT_EQ(c.GetServerVersion(), 1);
    c.GetJobProgress(Tablet, crc);
    slowest = std::max(slowest, NowSeconds() - t0);
    if (first.empty()) first = crc;
    ASSERT_LT(NowSeconds() - receiver.Posts()[0].At, 20.0) << ReadFile(ActivityLog());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::printf("slowest pair of calls while the receiver hangs: %.3f s\n", slowest);
  EXPECT_LT(slowest, 1.0);
  EXPECT_NE(crc, first);  // the capture went on
}
