// The job events: each event told to the activity log, the Diagnostics log and the webhook (JSON,
// retries with growing pauses on the virtual clock, a failure said once), the job history kept in
// the settings folder, and the answer of GetJobState.
#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <nlohmann/json.hpp>

#include "core/servercore/JobEvents.h"
#include "sim/SimClock.h"
#include "unit/TempDir.h"

using namespace vantrel;
using vantrel::test::ReadAll;

namespace {

class TFakePost : public IHttpPost {
 public:
  THttpPostResult Post(const std::string& url, const std::string& json, int timeoutMs,
                       const std::atomic<bool>&) override {
    std::lock_guard<std::mutex> g(Lock);
    Urls.push_back(url);
    Bodies.push_back(json);
    TimeoutMs = timeoutMs;
    if (Answers.empty()) return {200, {}};
    THttpPostResult r = Answers.front();
    Answers.pop_front();
    return r;
  }
  std::mutex Lock;
  std::deque<THttpPostResult> Answers;
  std::vector<std::string> Urls, Bodies;
  int TimeoutMs = 0;
};

class JobEventsTest : public ::testing::Test {
 protected:
  JobEventsTest() { Running.Set(ServerIni::JobEventsURL, "https://hooks.example/job"); }
  ~JobEventsTest() override { Events.reset(); }

  TJobEvents& Jobs() {
    if (!Events)
      Events = std::make_unique<TJobEvents>(TJobEventsRoles{&Clock, &Http, &Running, Activity,
                                                            [this](const std::string& s) {
                                                              std::lock_guard<std::mutex> g(LogLock);
                                                              Log.push_back(s);
                                                            },
                                                            [] { return std::string("SHOPPC"); },
                                                            Dir.File(TJobHistory::FileName)});
    return *Events;
  }
  // Looks one second apart: a letter is the window with that picture, '-' no window.
  void Looks(const std::string& looks) {
    for (char c : looks) {
      Clock.Advance(1000);
      if (c == '-') Jobs().Look(false, {});
      else Jobs().Look(true, std::string(1, c));
    }
    ASSERT_TRUE(Jobs().WaitIdle(5000));
  }
  int64_t Slept() {
    int64_t total = 0;
    for (int64_t ms : Clock.Sleeps()) total += ms;
    return total;
  }
  std::vector<std::string> LogLines() {
    std::lock_guard<std::mutex> g(LogLock);
    return Log;
  }

  test::TTempDir Dir;
  TVirtualClock Clock;
  TRunningValues Running;
  TFakePost Http;
  std::shared_ptr<TActivityLog> Activity = std::make_shared<TActivityLog>(Clock, Dir.Str() + "/");
  std::mutex LogLock;
  std::vector<std::string> Log;
  std::unique_ptr<TJobEvents> Events;
};

}  // namespace

TEST_F(JobEventsTest, EachEventIsLoggedAndPostedOnceAsJson) {
  Running.Set(ServerIni::JobStillSeconds, 3);
  Looks("abbbbbcd---");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Job started", "Job still for 3 s", "Job moving again",
                                                  "Job ended after 7 s (still for 5 s)"}));
  ASSERT_TRUE(Activity->Flush(5000));
  const std::string activity = ReadAll(Dir.File(TActivityLog::FileName));
  for (const char* line : {"job-started start=", "job-still start=", "job-moving start=", "job-ended start="})
    EXPECT_NE(activity.find(line), std::string::npos) << line << " in " << activity;
  EXPECT_NE(activity.find(" duration=0:00:07 still=0:00:05"), std::string::npos) << activity;

  std::lock_guard<std::mutex> g(Http.Lock);
  ASSERT_EQ(Http.Bodies.size(), 4u);
  EXPECT_EQ(Http.Urls[0], "https://hooks.example/job");
  EXPECT_EQ(Http.TimeoutMs, 5000);
  const char* events[] = {"started", "still", "moving", "ended"};
  const char* states[] = {"running", "still", "running", "ended"};
  for (size_t i = 0; i < 4; ++i) {
    const nlohmann::json j = nlohmann::json::parse(Http.Bodies[i]);
    EXPECT_EQ(j["event"], events[i]);
    EXPECT_EQ(j["state"], states[i]);
    EXPECT_EQ(j["server"], "SHOPPC");
    EXPECT_TRUE(j["start"].is_string());
    EXPECT_NE(j["title"].get<std::string>().find("SHOPPC"), std::string::npos);
    EXPECT_FALSE(j["message"].get<std::string>().empty());
  }
  const nlohmann::json ended = nlohmann::json::parse(Http.Bodies[3]);
  EXPECT_EQ(ended["duration"], 7);
  EXPECT_EQ(ended["still"], 5);
  EXPECT_TRUE(ended["end"].is_string());
  EXPECT_EQ(ended["message"], "The job that started at 09:05 ended at 09:05 after 7 s.");
}

TEST_F(JobEventsTest, RetriesWithGrowingPausesAndSaysAFailureOnce) {
  struct {
    const char* Name;
    std::deque<THttpPostResult> Answers;
    size_t Posts;
    int64_t SleptMs;
    size_t FailureLines;
  } cases[] = {
      {"delivered at once", {}, 1, 0, 0},
      {"fails twice, then delivered", {{0, "Timeout was reached"}, {503, {}}}, 3, 3000, 0},
      {"never delivered: three retries, said once",
       {{0, "refused"}, {0, "refused"}, {0, "refused"}, {500, {}}},
       4,
       7000,
       1},
  };
  for (auto& c : cases) {
    Http.Answers = c.Answers;
    Http.Bodies.clear();
    Log.clear();
    Events.reset();
    const int64_t before = Slept();
    Looks("ab");
    EXPECT_EQ(Http.Bodies.size(), c.Posts) << c.Name;
    EXPECT_EQ(Slept() - before, c.SleptMs) << c.Name;
    size_t failures = 0;
    for (const std::string& l : LogLines()) failures += l.rfind("Job events cannot be sent to", 0) == 0;
    EXPECT_EQ(failures, c.FailureLines) << c.Name;
  }
  // A second failure in a row is not said again; after a delivery, the next one is.
  for (int i = 0; i < 4; ++i) Http.Answers.push_back({0, "refused"});
  Looks("---");  // ended
  for (int i = 0; i < 4; ++i) Http.Answers.push_back({0, "refused"});
  Looks("ab");
  Looks("---");  // delivered
  for (int i = 0; i < 4; ++i) Http.Answers.push_back({0, "refused"});
  Looks("ab");
  size_t failures = 0;
  for (const std::string& l : LogLines()) failures += l.rfind("Job events cannot be sent to", 0) == 0;
  EXPECT_EQ(failures, 2u);
}

TEST_F(JobEventsTest, AHangingReceiverHoldsUpNoLook) {
  struct THanging : IHttpPost {
    std::promise<void> Entered;
    THttpPostResult Post(const std::string&, const std::string&, int, const std::atomic<bool>& cancel) override {
      Entered.set_value();
      while (!cancel) std::this_thread::yield();
      return {0, "cancelled"};
    }
  } hanging;
  TJobEvents jobs(TJobEventsRoles{&Clock, &hanging, &Running, nullptr, {}, {}, Dir.File(TJobHistory::FileName)});
  jobs.Look(true, "a");
  jobs.Look(true, "b");
  hanging.Entered.get_future().wait();
  for (int i = 0; i < 3; ++i) jobs.Look(false, {});  // the end is told while the POST hangs
  EXPECT_EQ(jobs.Snapshot().State, TJobState::Ended);
}  // the end of the events ends the hanging POST

TEST_F(JobEventsTest, NoUrlNoPost) {
  Running.Set(ServerIni::JobEventsURL, "");
  Looks("ab---");
  EXPECT_TRUE(Http.Bodies.empty());
  EXPECT_EQ(LogLines().size(), 2u);
}

TEST_F(JobEventsTest, TheLastFiftyJobsAreKeptInTheSettingsFolder) {
  Running.Set(ServerIni::JobEventsURL, "");
  for (int i = 0; i < 52; ++i) Looks("abc---");
  const std::string text = ReadAll(Dir.File(TJobHistory::FileName));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 50);
  TJobHistory again(Dir.File(TJobHistory::FileName));
  ASSERT_EQ(again.Jobs().size(), 50u);
  EXPECT_EQ(again.Jobs().back().DurationMs, 2000);
  TJobRecord job;
  for (const char* bad :
       {"", "2026-12-14T09:05:03 2026-12-14T09:05:05 2", "x y 1 0", "2026-13-14T09:05:03 2026-12-14T09:05:05 2 0",
        "2026-12-14T09:05:03 2026-12-14T09:05:05 -2 0"})
    EXPECT_FALSE(TJobHistory::ParseLine(bad, job)) << bad;
}

TEST_F(JobEventsTest, StateAnswersWhatAMonitorShows) {
  nlohmann::json j = nlohmann::json::parse(Jobs().StateJson());
  EXPECT_EQ(j["state"], "none");
  EXPECT_TRUE(j["start"].is_null());
  EXPECT_TRUE(j["lastEnd"].is_null());
  Running.Set(ServerIni::JobEventsURL, "");
  Looks("abc---");
  Clock.Advance(60000);
  j = nlohmann::json::parse(Jobs().StateJson());
  EXPECT_EQ(j["state"], "ended");
  EXPECT_EQ(j["for"], 62);
  EXPECT_EQ(j["lastDuration"], 2);
  EXPECT_EQ(j["lastStill"], 0);
  EXPECT_TRUE(j["lastEnd"].is_string());
}
