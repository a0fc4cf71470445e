// Hostile requests over real loopback sockets against VantrelServerSim (the server core on the
// simulated platform, in a process of its own, so that a crash shows as a dead process and its
// memory can be read): each gets a clear error or a closed connection, the process lives, other
// clients are served within 1 s throughout, and memory comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/LoopbackHttp.h"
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
  }

  // Runs hostile() on a thread of its own while this thread calls GetServerName over and over;
  // the longest a call took.
  template <class F>
  int64_t WorstBystanderMs(F hostile) {
    auto done = std::async(std::launch::async, hostile);
    int64_t worst = 0;
    do {
      auto start = std::chrono::steady_clock::now();
      std::string r = HttpOnce(HttpPort, "GET", kRest + "GetServerName");
      worst = std::max<int64_t>(
          worst,
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
      if (r.find("SHOP-SIM") == std::string::npos) return INT64_MAX;
    } while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
    done.get();
    return worst;
  }

  TTempDir Dir;
  std::unique_ptr<TChildProcess> Server;
  int HttpPort = 0;
};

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

}  // namespace
}  // namespace vantrel::test
