#include <gtest/gtest.h>

#include "core/base/Exceptions.h"
#include "core/monitor/BmpLayout.h"
#include "core/monitor/JobProgressPoll.h"
#include "core/monitor/SettingsClass.h"
#include "unit/TempDir.h"
#include "unit/monitor/FakeMonitorServer.h"

using namespace vantrel;
using test::TFakeMonitorServer;

namespace {

const std::vector<uint8_t> kPicture1{'B', 'M', 1, 2, 3};
const std::vector<uint8_t> kPicture2{'B', 'M', 9, 9, 9, 9};

struct PollFixture : ::testing::Test {
  test::TTempDir dir;
  TSettings settings{MonitorIniPath(dir.Str()), [] { return std::string("DEV-1"); }};
  std::shared_ptr<TFakeMonitorServer> server = TFakeMonitorServer::Make("10.0.0.5", 330);
  TSharedClientModule shared{server->Factory()};
  TJobProgressPoll poll;

  void SetUp() override {
    settings.LoadSettings();
    settings.SetIPAddress("10.0.0.5");
    server->Approve("DEV-1");
  }
  // One tick and, when it starts a fetch, the fetch and its completion. Returns whether a picture
  // came back; nullopt when the tick started nothing.
  std::optional<bool> Cycle() {
    auto request = poll.Tick(settings, shared.Get());
    if (!request) return std::nullopt;
    return poll.Complete(FetchJobProgress(server->Factory(), *request));
  }
};

}  // namespace

TEST_F(PollFixture, TickStartsNothingWithoutAddressOrSharedModuleOrWhileFetching) {
  settings.SetIPAddress("");
  EXPECT_FALSE(poll.Tick(settings, shared.Get()));
  EXPECT_EQ(shared.Get()->Host(), "");  // not even re-pointed

  settings.SetIPAddress("10.0.0.5");
  EXPECT_FALSE(poll.Tick(settings, nullptr));

  auto first = poll.Tick(settings, shared.Get());
  ASSERT_TRUE(first);
  EXPECT_TRUE(poll.Fetching());
  EXPECT_FALSE(poll.Tick(settings, shared.Get())) << "a second fetch while one is outstanding";
  poll.Complete({});
  EXPECT_TRUE(poll.Tick(settings, shared.Get()));
}

TEST_F(PollFixture, CheckConnectionRePointsOnlyWhenAddressOrPortDiffer) {
  auto* module = static_cast<test::TFakeModule*>(shared.Get());
  const struct {
    const char* ip;
    int port;
    int closesAfter;
  } steps[] = {
      {"10.0.0.5", 330, 1}, {"10.0.0.5", 330, 1}, {"10.0.0.5", 331, 2}, {"shop-pc", 331, 3}, {"shop-pc", 331, 3}};
  for (const auto& s : steps) {
    settings.SetIPAddress(s.ip);
    settings.SetPort(s.port);
    auto request = poll.Tick(settings, module);
    ASSERT_TRUE(request);
    EXPECT_EQ(module->Host(), s.ip);
    EXPECT_EQ(module->Port(), s.port);
    EXPECT_EQ(module->Closes, s.closesAfter) << s.ip << ":" << s.port;
    EXPECT_EQ(request->IP, s.ip);
    EXPECT_EQ(request->Port, s.port);
    EXPECT_EQ(request->DeviceID, "DEV-1");
    poll.Complete({});
  }
}

TEST_F(PollFixture, RememberedChecksumAcrossPicturesEmptyAnswersAndAddressChanges) {
  EXPECT_EQ(Cycle(), false) << "no picture captured yet";
  server->SetPicture(kPicture1, "0000AAAA");
  EXPECT_EQ(Cycle(), true);
  EXPECT_EQ(poll.RememberedCRC(), "0000AAAA");
  EXPECT_EQ(Cycle(), false) << "unchanged picture";
  EXPECT_EQ(server->BytesSent(), static_cast<int64_t>(kPicture1.size()));

  // Another server: the remembered checksum goes with the next fetch; a failing fetch keeps it.
  server->MoveTo("10.0.0.6", 330);
  EXPECT_EQ(Cycle(), false);
  settings.SetIPAddress("10.0.0.6");
  server->SetPicture(kPicture2, "0000BBBB");
  EXPECT_EQ(Cycle(), true);
  EXPECT_EQ(poll.RememberedCRC(), "0000BBBB");

  std::vector<std::string> sent;
  for (const auto& c : server->Calls()) sent.push_back(c.Host + "/" + c.Crc);
  EXPECT_EQ(sent, (std::vector<std::string>{"10.0.0.5/", "10.0.0.5/", "10.0.0.5/0000AAAA", "10.0.0.6/0000AAAA"}));
  EXPECT_EQ(server->LiveModules(), 1) << "only the shared module is left";
}

TEST_F(PollFixture, FailedFetchesAreSilentAndChangeNothing) {
  server->SetPicture(kPicture1, "0000AAAA");
  const struct {
    const char* name;
    std::string ip;
    std::string device;
  } cases[] = {{"unreachable server", "10.9.9.9", "DEV-1"}, {"device not approved", "10.0.0.5", "DEV-X"}};
  for (const auto& c : cases) {
    TJobProgressResult r = FetchJobProgress(server->Factory(), {c.ip, 330, c.device, "1234ABCD"});
    EXPECT_TRUE(r.MS.empty()) << c.name;
    EXPECT_TRUE(r.CRC.empty()) << c.name;
    EXPECT_FALSE(poll.Complete(r));
    EXPECT_EQ(poll.RememberedCRC(), "");
  }
  EXPECT_EQ(server->BytesSent(), 0);
  EXPECT_EQ(server->LiveModules(), 1);
}

// A picture larger than a progress window can be is not taken: its error goes to the error panel,
// and the checksum stays, so the next fetch asks again.
TEST_F(PollFixture, APictureLargerThanAProgressWindowIsRefusedWithAnError) {
  auto header = [](int64_t width, int64_t height) {
    std::vector<uint8_t> b(64, 0);
    b[0] = 'B';
    b[1] = 'M';
    for (int i = 0; i < 4; ++i)
      b[18 + i] = uint8_t(uint32_t(width) >> (8 * i)), b[22 + i] = uint8_t(uint32_t(height) >> (8 * i));
    return b;
  };
  std::vector<uint8_t> huge(kMaxPictureBytes + 1, 0);
  huge[0] = 'B';
  huge[1] = 'M';
  const struct {
    const char* name;
    std::vector<uint8_t> picture;
    std::string error;  // "": taken
  } cases[] = {
      {"largest", header(kMaxPictureSide, -kMaxPictureSide), ""},
      {"too wide", header(kMaxPictureSide + 1, 1), "Picture too large: 4097 x 1 pixels"},
      {"too tall", header(1, kMaxPictureSide + 1), "Picture too large: 1 x 4097 pixels"},
      {"too tall, top down", header(1, -kMaxPictureSide - 1), "Picture too large: 1 x 4097 pixels"},
      {"too many bytes", huge, "Picture too large: more than 16 MB"},
      {"not a BMP, small", {'x', 'y'}, ""},
  };
  for (const auto& c : cases) {
    server->SetPicture(c.picture, c.name);
    const std::optional<bool> shown = Cycle();
    ASSERT_TRUE(shown) << c.name;
    EXPECT_EQ(*shown, c.error.empty()) << c.name;
    std::string error;
    try {
      if (poll.RefusedPicture()) std::rethrow_exception(poll.RefusedPicture());
    } catch (const std::exception& e) {
      error = e.what();
      EXPECT_EQ(ExceptionClassName(e), "EMonitorPictureTooLarge");
    }
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(poll.RememberedCRC(), c.error.empty() ? c.name : "") << c.name;
    poll = TJobProgressPoll();  // the next case starts without a checksum
  }
}

TEST_F(PollFixture, AServerThatStopsAnsweringIsReportedUntilItAnswersAgain) {
  server->SetPicture(kPicture1, "0000AAAA");
  auto lostClass = [&]() -> std::string {
    if (!poll.LostServer()) return "";
    try {
      std::rethrow_exception(poll.LostServer());
    } catch (const std::exception& e) {
      return ExceptionClassName(e);
    }
  };
  // A server that never answered stays silent, also when it is unreachable.
  settings.SetIPAddress("10.9.9.9");
  EXPECT_EQ(Cycle(), false);
  EXPECT_EQ(lostClass(), "");

  settings.SetIPAddress("10.0.0.5");
  EXPECT_EQ(Cycle(), true);
  EXPECT_EQ(lostClass(), "");
  server->MoveTo("10.0.0.7", 330);  // the server at 10.0.0.5 went away
  EXPECT_EQ(Cycle(), false);
  EXPECT_EQ(lostClass(), "EIdSocketError");
  EXPECT_EQ(Cycle(), false);
  EXPECT_EQ(lostClass(), "EIdSocketError") << "reported on every failed fetch while it stays away";
  server->MoveTo("10.0.0.5", 330);  // back: an empty answer (same picture) ends the report
  EXPECT_EQ(Cycle(), false);
  EXPECT_EQ(lostClass(), "");
  EXPECT_EQ(poll.RememberedCRC(), "0000AAAA");

  // An answer with an error is not a lost server.
  server->Revoke("DEV-1");
  EXPECT_EQ(Cycle(), false);
  EXPECT_EQ(lostClass(), "");
  server->Approve("DEV-1");
  // After an address change nothing is reported until the new address has answered once.
  settings.SetIPAddress("10.0.0.8");
  EXPECT_EQ(Cycle(), false);
  EXPECT_EQ(lostClass(), "");
}

TEST(AnswerBound, IntervalPlusFiveSecondsNeverLessThanFive) {
  const struct { int intervalMs, boundMs; } cases[] = {{0, 5000}, {2000, 7000}, {5000, 10000}, {300000, 305000}};
  for (const auto& c : cases) EXPECT_EQ(AnswerBoundMs(c.intervalMs), c.boundMs) << c.intervalMs;
}

TEST_F(PollFixture, AServerThatGivesNoAnswerIsReportedFromTheFirstUnansweredFetchUntilItAnswers) {
  server->SetPicture(kPicture1, "0000AAAA");
  auto lost = [&]() -> std::string {
    if (!poll.LostServer()) return "";
    try {
      std::rethrow_exception(poll.LostServer());
    } catch (const std::exception& e) {
      return ExceptionClassName(e) + ": " + e.what();
    }
  };
  // Stopped before it ever answered: reported all the same (the address answers connections).
  server->SetSilent(true);
  EXPECT_EQ(Cycle(), false);
  EXPECT_EQ(lost(), "EMonitorNoAnswer: No answer from 10.0.0.5 for 7 s");
  server->SetSilent(false);
  EXPECT_EQ(Cycle(), true);
  EXPECT_EQ(lost(), "");
  EXPECT_TRUE(poll.Recovered()) << "the held panel goes with the first answer";
  EXPECT_EQ(Cycle(), false);
  EXPECT_FALSE(poll.Recovered());

  // The interval moved to 10 s: the bound follows; the panel stays on every unanswered fetch.
  poll.SetInterval(10000);
  server->SetSilent(true);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Cycle(), false);
    EXPECT_EQ(lost(), "EMonitorNoAnswer: No answer from 10.0.0.5 for 15 s");
    EXPECT_FALSE(poll.Recovered());
  }
  server->SetSilent(false);
  EXPECT_EQ(Cycle(), false) << "same picture: an empty answer";
  EXPECT_EQ(lost(), "");
  EXPECT_TRUE(poll.Recovered());
  EXPECT_EQ(poll.RememberedCRC(), "0000AAAA");

  std::vector<std::pair<int, int>> bounds{{7000, 7000},   {7000, 7000},   {7000, 7000},
                                          {15000, 15000}, {15000, 15000}, {15000, 15000}};
  EXPECT_EQ(server->Timeouts(), bounds) << "every fetch's module waits at most the bound";
  EXPECT_EQ(server->LiveModules(), 1) << "only the shared module is left";
}

TEST_F(PollFixture, AServerWithoutGetJobStateIsAskedOnceAndPollsAsBefore) {
  poll.SetAskJobState(true);
  server->SetPicture(kPicture1, "11111111");
  EXPECT_EQ(Cycle(), true);
  EXPECT_EQ(Cycle(), false);
  EXPECT_EQ(Cycle(), false);
  EXPECT_EQ(server->JobStateCalls(), 1);
  EXPECT_TRUE(poll.JobStrip().State.empty());
  EXPECT_EQ(poll.LostServer(), nullptr);
  settings.SetPort(331);  // another server: asked again
  server->MoveTo("10.0.0.5", 331);
  Cycle();
  EXPECT_EQ(server->JobStateCalls(), 2);
}

// A window that shows no job line (the Windows monitor) never asks for the job's state: each poll
// of an unchanged picture stays one call.
TEST_F(PollFixture, AWindowWithoutTheJobLineNeverAsksForTheJobState) {
  server->SetJobState(R"({"state":"running","elapsed":10})");
  server->SetPicture(kPicture1, "11111111");
  EXPECT_EQ(Cycle(), true);
  EXPECT_EQ(Cycle(), false);
  EXPECT_EQ(server->JobStateCalls(), 0);
  EXPECT_TRUE(poll.JobStrip().State.empty());
}

TEST_F(PollFixture, JobStateGivesTheLineAndAnAlertOncePerChange) {
  poll.SetAskJobState(true);
  const struct {
    const char* Json;
    const char* Text;
    TJobAlert Alert;
  } steps[] = {
      {R"({"state":"ended","lastEnd":"2026-12-14T08:00:00","lastDuration":60})", "Ended 08:00 after 1 min",
       TJobAlert::None},  // what the monitor found at its start is no news
      {R"({"state":"running","elapsed":2530})", "Running 0:42:10", TJobAlert::None},
      {R"({"state":"still","for":180,"elapsed":2710})", "Still for 3 min", TJobAlert::Still},
      {R"({"state":"still","for":240,"elapsed":2770})", "Still for 4 min", TJobAlert::None},
      {R"({"state":"running","elapsed":2800})", "Running 0:46:40", TJobAlert::None},
      {R"({"state":"ended","lastEnd":"2026-12-14T14:32:05","lastDuration":4320})", "Ended 14:32 after 1 h 12 min",
       TJobAlert::Ended},
      {R"({"state":"ended","lastEnd":"2026-12-14T14:32:05","lastDuration":4320})", "Ended 14:32 after 1 h 12 min",
       TJobAlert::None},
      {R"({"state":"none"})", "No job", TJobAlert::None},
  };
  for (const auto& s : steps) {
    server->SetJobState(s.Json);
    Cycle();
    EXPECT_EQ(poll.JobStrip().Text, s.Text) << s.Json;
    EXPECT_EQ(poll.Alert(), s.Alert) << s.Json;
  }
}

TEST(JobStrip, HostileAnswersGiveNoLine) {
  for (const std::string& json :
       {std::string("{"), std::string(R"({"state":1})"), std::string(R"({"state":"exploded"})"),
        std::string(R"([{"state":"running"}])"), std::string(10000, '['),
        R"({"state":"running","pad":")" + std::string(5000, 'x') + R"("})"})
    EXPECT_TRUE(ReadJobState(json).State.empty()) << json.substr(0, 40);
  EXPECT_EQ(ReadJobState(R"({"state":"running","elapsed":-5})").Text, "Running 0:00:00");
  EXPECT_EQ(ReadJobState(R"({"state":"ended","lastEnd":"garbage","lastDuration":"x"})").Text, "Ended after 0 s");
}
