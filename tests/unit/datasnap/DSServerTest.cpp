// The whole server over loopback: REST beside TCP, closing one client, instances, start.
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

class DSServerTest : public ::testing::Test {
 protected:
  DSServerTest() : Server(test::MakeTestTable(State)) {
    Server.SetBindAddress("127.0.0.1");
    Server.SetTcpPort(0);
    Server.SetHttpPort(0);
  }
  std::shared_ptr<test::TTestState> State = std::make_shared<test::TTestState>();
  TDSServer Server;
};

TEST_F(DSServerTest, RestOverHttpWithALongCallOnAnotherConnection) {
  Server.Start();
  ASSERT_TRUE(Server.Started());
  const std::string base = "/datasnap/rest/TdtmdlServerMethods/";
  THttpClient a(Server.ActiveHttpPort()), b(Server.ActiveHttpPort());
  EXPECT_EQ(a.Get(base + "GetServerVersion"), std::make_pair(200, std::string(R"({"result":[1]})")));
  EXPECT_EQ(a.Get(base + "GetServerName").second, R"({"result":["SHOP-PC"]})");  // same connection
  EXPECT_EQ(a.Get("/favicon.ico").first, 404);

  auto pending = std::async(std::launch::async, [&] { return a.Get(base + "Block"); });
  ASSERT_EQ(State->Entered.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(b.Get(base + "GetServerVersion").first, 200);  // served while A's call waits
  TClientModule1 tcp;                                      // and the TCP transport too
  tcp.SetHost("127.0.0.1");
  tcp.SetPort(Server.ActiveTcpPort());
  EXPECT_EQ(tcp.dtmdlServerMethods()->GetServerVersion(), 1);
  State->Release.set_value();
  ASSERT_EQ(pending.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(pending.get().second, R"({"result":["released"]})");

  // Garbage on the HTTP port closes that connection only.
  THttpClient junk(Server.ActiveHttpPort());
  asio::write(junk.Socket, asio::buffer(std::string("\x01\x02 nonsense\r\n\r\n")));
  asio::error_code ec;
  char c;
  junk.Socket.read_some(asio::buffer(&c, 1), ec);
  EXPECT_TRUE(ec);
  EXPECT_EQ(b.Get(base + "GetServerVersion").first, 200);

  Server.Stop();
  EXPECT_FALSE(Server.Started());
  b.Socket.read_some(asio::buffer(&c, 1), ec);  // its connection was ended
  EXPECT_TRUE(ec);
}

TEST_F(DSServerTest, CloseClientEndsThatClientsConnectionsAndSessionsOnly) {
  using namespace std::string_literals;
  // Shared with the engine: the sessions still open at the end tell their end after Stop.
  struct TNotices {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<TDSConnectionEvent> Ended;
  };
  auto notices = std::make_shared<TNotices>();
  Server.SetOnDisconnect([notices](const TDSConnectionEvent& e) {
    std::lock_guard<std::mutex> g(notices->Lock);
    notices->Ended.push_back(e);
    notices->Changed.notify_all();
  });
  auto endedCount = [&] {
    std::lock_guard<std::mutex> g(notices->Lock);
    return notices->Ended.size();
  };
  // The next disconnect notice (within kPatience).
  auto next = [&] {
    std::unique_lock<std::mutex> g(notices->Lock);
    auto& ended = notices->Ended;
    EXPECT_TRUE(notices->Changed.wait_for(g, kPatience, [&] { return !ended.empty(); }));
    TDSConnectionEvent e = ended.empty() ? TDSConnectionEvent{} : ended.front();
    if (!ended.empty()) ended.erase(ended.begin());
    return e;
  };
  // The client ID of the instance made last: each client below makes one with its first call.
  auto lastClient = [&] {
    std::lock_guard<std::mutex> g(State->Lock);
    return "instance-" + std::to_string(State->Instances);
  };
  auto upper = [](std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  Server.Start();
  const std::string base = "/datasnap/rest/TdtmdlServerMethods/";

  // Two clients of each kind; the first of each is closed, the second goes on being served.
  std::unique_ptr<TClientModule1> tcp[2];
  std::string tcpId[2];
  for (int i = 0; i < 2; ++i) {
    tcp[i] = std::make_unique<TClientModule1>();
    tcp[i]->SetHost("127.0.0.1");
    tcp[i]->SetPort(Server.ActiveTcpPort());
    EXPECT_EQ(tcp[i]->dtmdlServerMethods()->GetServerName(), "SHOP-PC");
    tcpId[i] = lastClient();
  }
  std::unique_ptr<THttpClient> rest[2];
  std::string restId[2], restSession[2];
  for (int i = 0; i < 2; ++i) {
    rest[i] = std::make_unique<THttpClient>(Server.ActiveHttpPort());
    EXPECT_EQ(rest[i]->Get(base + "InstanceId").first, 200);
    restId[i] = lastClient();
    size_t at = rest[i]->Head.find("dssession=") + 10;
    restSession[i] = rest[i]->Head.substr(at, rest[i]->Head.find(',', at) - at);
  }
  auto restCall = [&](int i) {
    return rest[i]->Get(base + "InstanceId", "Pragma: dssession=" + restSession[i] + "\r\n");
  };
  THttpClient tunnel(Server.ActiveHttpPort());
  std::string tunnelId[2], tunnelSession[2];
  auto tunnelCall = [&](int i) {  // GetServerName; the answer's last bytes
    const std::string at = "/datasnap/tunnel?dss=" + tunnelSession[i];
    tunnel.Send("PUT", at, R"({"method":"execute","params":[{"handle":[0]}]})");
    return tunnel.Get(at + "&c=1000");
  };
  for (int i = 0; i < 2; ++i) {
    auto opened = tunnel.Send("PUT", "/datasnap/tunnel?dss=0&c=39",
                              "\x05\x05\x05\x05\x05"s + R"({"method":"connect","params":[{}]})");
    tunnelSession[i] = opened.second.substr(14, opened.second.find('"', 14) - 14);
    const std::string at = "/datasnap/tunnel?dss=" + tunnelSession[i];
    tunnel.Get(at + "&c=1000");
    tunnel.Send(
        "PUT", at,
        R"({"method":"prepare","params":[-1,false,"DataSnap.ServerMethod","TdtmdlServerMethods.GetServerName"]})");
    tunnel.Get(at + "&c=1000");
    EXPECT_NE(tunnelCall(i).second.find("SHOP-PC"), std::string::npos);
    tunnelId[i] = lastClient();
  }
  EXPECT_EQ(Server.CloseClient("nobody"), 0u);
  EXPECT_EQ(Server.CloseClient(""), 0u);
  EXPECT_EQ(endedCount(), 0u);

  struct TCase {
    const char* Name;
    TDSClientKind Kind;
    std::string Id;
    std::function<bool(int)> Served;
  };
  const TCase cases[] = {
      {"TCP", TDSClientKind::Tcp, tcpId[0],
       [&](int i) {
         try {
           return tcp[i]->dtmdlServerMethods()->GetServerName() == "SHOP-PC";
         } catch (const std::exception&) {
           return false;
         }
       }},
      {"REST", TDSClientKind::Rest, restId[0], [&](int i) { return restCall(i).first == 200; }},
      {"tunnel", TDSClientKind::Tunnel, tunnelId[0],
       [&](int i) { return tunnelCall(i).second.find("SHOP-PC") != std::string::npos; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Server.CloseClient(upper(c.Id)), 1u);  // letter case aside
    TDSConnectionEvent e = next();
    EXPECT_EQ(e.Kind, c.Kind);
    EXPECT_EQ(e.Reason, TDSEndReason::Revoked);
    EXPECT_EQ(e.ClientId, c.Id);
    EXPECT_STREQ(DSEndReasonText(e.Reason), "revoked");
    EXPECT_FALSE(c.Served(0)) << "served after it was closed";
    EXPECT_TRUE(c.Served(1)) << "another client of the same kind was closed";
  }
  EXPECT_EQ(restCall(0).first, 403);  // the closed session is unknown
  EXPECT_EQ(tunnelCall(0).second, R"({"error":"Invalid tunnel session"})");
  while (endedCount() > 0) next();  // the first TCP client's failed call may have reconnected and ended

  // A session inside a call: closed at once, without waiting for the call, which finishes; then
  // the session ends and nothing more is served in it.
  auto pending = std::async(std::launch::async, [&] {
    return rest[1]->Send("GET", base + "Block", "", "Pragma: dssession=" + restSession[1] + "\r\n");
  });
  ASSERT_EQ(State->Entered.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(Server.CloseClient(restId[1]), 1u);
  EXPECT_EQ(endedCount(), 0u) << "ended while its call ran";
  State->Release.set_value();
  ASSERT_EQ(pending.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(pending.get().second, R"({"result":["released"]})");
  TDSConnectionEvent e = next();
  EXPECT_EQ(e.Kind, TDSClientKind::Rest);
  EXPECT_EQ(e.Reason, TDSEndReason::Revoked);
  EXPECT_EQ(restCall(1).first, 403);
  Server.Stop();
}

TEST_F(DSServerTest, InstancesKnowWhoTheyServe) {
  std::mutex lock;
  std::vector<std::string> connected;  // addresses of the TCP connections
  Server.SetOnConnect([&](const TDSConnectionEvent& e) {
    std::lock_guard<std::mutex> g(lock);
    if (e.Kind == TDSClientKind::Tcp) connected.push_back(e.PeerAddress);
  });
  Server.Start();
  ASSERT_TRUE(Server.Started());

  TClientModule1 tcp;
  tcp.SetHost("127.0.0.1");
  tcp.SetPort(Server.ActiveTcpPort());
  tcp.dtmdlServerMethods();  // opens the connection
  auto peer = tcp.SQLConnection1().PrepareServerMethod("TdtmdlServerMethods.Peer");
  peer->Execute();
  {
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].rfind("127.0.0.1:", 0), 0u) << connected[0];
    EXPECT_EQ(peer->Value(0).AsText(), "TCP " + connected[0] + " 1|");  // told once, no user agent
  }
  peer->Execute();
  EXPECT_EQ(peer->Value(0).AsText(), "TCP " + connected[0] + " 1|");

  const std::string base = "/datasnap/rest/TdtmdlServerMethods/";
  struct TCase {
    const char* Name;
    std::string Headers;
    std::string UserAgent;  // what the instance is told
  };
  const std::string longAgent(5000, 'a');
  for (const TCase& c : std::vector<TCase>{
           // (no slashes: the JSON reply escapes them)
           {"a browser", "User-Agent: Mozilla (Linux; Android 14) Chrome 120\r\n",
            "Mozilla (Linux; Android 14) Chrome 120"},
           {"no user agent", "", ""},
           {"a user agent longer than kept", "User-Agent: " + longAgent + "\r\n", longAgent.substr(0, 1024)}}) {
    THttpClient rest(Server.ActiveHttpPort());
    const auto local = rest.Socket.local_endpoint();
    const std::string address = local.address().to_string() + ":" + std::to_string(local.port());
    const std::string expected = R"({"result":["REST )" + address + " 1|" + c.UserAgent + R"("]})";
    EXPECT_EQ(rest.Get(base + "Peer", c.Headers), std::make_pair(200, expected)) << c.Name;
    // The session's instance keeps what it was told first.
    EXPECT_EQ(rest.Get(base + "Peer", "User-Agent: another\r\n"), std::make_pair(200, expected)) << c.Name;
  }
  Server.Stop();
}

TEST_F(DSServerTest, StartFailsAsAWhole) {
  asio::io_context io;
  tcp::acceptor taken(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  Server.SetHttpPort(taken.local_endpoint().port());
  try {
    Server.Start();
    FAIL() << "started on a taken port";
  } catch (const Exception& e) {
    EXPECT_FALSE(e.Message().empty());
  }
  EXPECT_FALSE(Server.Started());
  EXPECT_EQ(Server.ActiveTcpPort(), 0);
  Server.SetHttpPort(-1);
  Server.SetTcpPort(70000);
  EXPECT_THROW(Server.Start(), Exception);
  Server.SetTcpPort(0);
  Server.Start();  // a later start works
  EXPECT_TRUE(Server.Started());
}

}  // namespace
}  // namespace vantrel
