// The HTTP service's sessions: expiry on a quiet server and the bounds in all.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include "DSTestSupport.h"
#include "core/datasnap/DSHTTPService.h"
#include "core/datasnap/DSRestDispatcher.h"
#include "core/datasnap/DSRestPath.h"
#include "core/datasnap/DSServer.h"
#include "core/methods/ServerConnectionDM.h"
#include "unit/datasnap/DSHttpClient.h"

namespace vantrel {
namespace {

using asio::ip::tcp;
using test::THttpClient;
constexpr auto kPatience = std::chrono::seconds(20);
const std::string kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(DSHttpServiceTest, SessionsExpireOnAQuietServer) {
  // The sweep sleeps until the first session expires (real time: the engine's timer runs on the
  // steady clock), and again after it has ended the last one until a new session comes.
  auto state = std::make_shared<test::TTestState>();
  auto engine = std::make_shared<TDSEngine>(test::MakeTestTable(state));
  engine->Limits.RestSessionTimeoutMs = 300;
  std::mutex lock;
  std::condition_variable changed;
  int ended = 0;
  engine->OnDisconnect = [&](const TDSConnectionEvent&) {
    std::lock_guard<std::mutex> g(lock);
    ++ended;
    changed.notify_all();
  };
  TDSHTTPService service(engine);
  service.Start(0, "127.0.0.1");
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const auto start = std::chrono::steady_clock::now();
    {
      THttpClient client(service.LocalPort());
      EXPECT_EQ(client.Get("/datasnap/rest/TdtmdlServerMethods/InstanceId").first, 200);
    }
    ASSERT_EQ(service.Rest()->SessionCount(), 1u);
    std::unique_lock<std::mutex> g(lock);
    EXPECT_TRUE(changed.wait_for(g, kPatience, [&] { return ended == round; }));  // nobody calls again
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(service.Rest()->SessionCount(), 0u);
  }
  service.Stop();
}

TEST(DSHttpServiceTest, SessionBoundsCountEverySessionWhateverItsState) {
  auto engine = std::make_shared<TDSEngine>(test::MakeTestTable(std::make_shared<test::TTestState>()));
  engine->Limits.MaxRestSessions = 8;
  engine->Limits.MaxRestSessionsPerAddress = 3;
  TDSHTTPService service(engine);
  service.Start(0, "127.0.0.1");
  // One call on a connection of its own from source, in the session id names (a new one when empty);
  // its status, and the session it ran in.
  auto call = [&](const char* source, const std::string& method, const std::string& id = "") {
    THttpClient client(service.LocalPort(), source);
    const int status =
        client.Get("/datasnap/rest/TdtmdlServerMethods/" + method, id.empty() ? "" : "Pragma: dssession=" + id + "\r\n")
            .first;
    const size_t p = client.Head.find("dssession=");
    return std::make_pair(status,
                          p == std::string::npos ? "" : client.Head.substr(p + 10, client.Head.find(',', p) - p - 10));
  };
  // Sessions their clients came back with, each address its share.
  std::vector<std::string> named1, named2;
  for (auto [source, ids] : {std::make_pair("127.0.0.1", &named1), std::make_pair("127.0.0.2", &named2)})
    for (int i = 0; i < 3; ++i) {
      ids->push_back(call(source, "InstanceId").second);
      ASSERT_EQ(call(source, "InstanceId", ids->back()).first, 200);
    }
  // A new session of an address at its share takes the place of that address's longest unused one.
  EXPECT_EQ(call("127.0.0.1", "InstanceId").first, 200);
  EXPECT_EQ(call("127.0.0.1", "InstanceId", named1[0]).first, 403);
  EXPECT_EQ(service.Rest()->SessionCount(), 6u);
  // New sessions of another address: the table is full at the bound, new and named ones together;
  // a session no request has named yet makes room first.
  std::vector<std::string> fresh3;
  for (int i = 0; i < 3; ++i) {
    fresh3.push_back(call("127.0.0.3", "InstanceId").second);
    EXPECT_LE(service.Rest()->SessionCount(), 8u);
  }
  EXPECT_EQ(service.Rest()->SessionCount(), 8u);
  for (const std::string& id : named2) EXPECT_EQ(call("127.0.0.2", "InstanceId", id).first, 200);
  // Every session pinned: none makes room, so no session is made.
  for (const std::string& id : {named1[1], named1[2], named2[0], named2[1], named2[2], fresh3[0], fresh3[1], fresh3[2]})
    EXPECT_EQ(call("127.0.0.1", "Hold", id).first, 200) << id;
  EXPECT_EQ(call("127.0.0.4", "InstanceId").first, 503);
  EXPECT_EQ(service.Rest()->SessionCount(), 8u);
  service.Stop();
}

}  // namespace
}  // namespace vantrel
