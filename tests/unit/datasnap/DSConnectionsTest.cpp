// The connection engine under both transports, over loopback: stale connections never lock new
// clients out, a full table makes room with the longest-idle connection that holds no key, one
// address gets its share only, HTTP deadlines, calls that block, keep-alive on accepted sockets.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <asio.hpp>

#include "DSTestSupport.h"
#include "core/datasnap/DSServer.h"
#include "core/datasnap/DSSocketOptions.h"
#include "core/methods/ServerConnectionDM.h"

namespace vantrel {
namespace {

using asio::ip::tcp;
using namespace std::string_literals;
constexpr auto kPatience = std::chrono::seconds(20);  // waits end on events; this only bounds a failure
constexpr auto kServed = std::chrono::seconds(2);     // how soon a newcomer must be served
const std::string kRest = "/datasnap/rest/TdtmdlServerMethods/";

tcp::socket Connect(asio::io_context& io, uint16_t port, const char* from = "127.0.0.1") {
  tcp::socket s(io);
  s.open(tcp::v4());
  s.bind(tcp::endpoint(asio::ip::make_address(from), 0));
  s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  return s;
}

void Handshake(tcp::socket& s) {
  asio::write(s, asio::buffer("\x05\x05\x05\x05\x05"s));
  std::string reply(5, '\0');
  asio::read(s, asio::buffer(reply));
  ASSERT_EQ(reply, "\x06\0\0\0\0"s);
}

// One HTTP request on the socket; the status and the body of the reply.
std::pair<int, std::string> HttpGet(tcp::socket& s, const std::string& target, const std::string& extra = "") {
  asio::write(s, asio::buffer("GET " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n"));
  asio::streambuf buf;
  size_t headEnd = asio::read_until(s, buf, "\r\n\r\n");
  std::string all(asio::buffers_begin(buf.data()), asio::buffers_end(buf.data()));
  std::string head = all.substr(0, headEnd);
  size_t cl = head.find("Content-Length: ");
  size_t len = cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 16));
  if (all.size() < headEnd + len) {
    asio::read(s, buf, asio::transfer_exactly(headEnd + len - all.size()));
    all.assign(asio::buffers_begin(buf.data()), asio::buffers_end(buf.data()));
  }
  return {std::stoi(head.substr(9, 3)), all.substr(headEnd, len)};
}

// Whether the server closes the socket (within kPatience).
bool ClosedByServer(tcp::socket& s) {
  auto f = std::async(std::launch::async, [&s] {
    char buf[256];
    asio::error_code ec;
    while (!ec) s.read_some(asio::buffer(buf), ec);
  });
  if (f.wait_for(kPatience) == std::future_status::ready) return true;
  asio::error_code ec;
  s.shutdown(tcp::socket::shutdown_both, ec);
  return false;
}

class DSConnectionsTest : public ::testing::Test {
 protected:
  DSConnectionsTest() : Server(test::MakeTestTable(State)) {
    Server.SetBindAddress("127.0.0.1");
    Server.SetTcpPort(0);
    Server.SetHttpPort(0);
  }
  std::unique_ptr<TClientModule1> Module() {
    auto m = std::make_unique<TClientModule1>();
    m->SetHost("127.0.0.1");
    m->SetPort(Server.ActiveTcpPort());
    return m;
  }
  // A new desktop monitor and a new REST client, each asking once; both must be answered within
  // kServed. The server is stopped before the answers are awaited further, so a client that was
  // never served fails rather than hangs.
  void ExpectNewcomersServed(const char* what) {
    auto monitor = std::async(std::launch::async, [this] { return Module()->dtmdlServerMethods()->GetServerName(); });
    auto rest = std::async(std::launch::async, [this] {
      asio::io_context io;
      tcp::socket s = Connect(io, Server.ActiveHttpPort());
      return HttpGet(s, kRest + "GetServerVersion");
    });
    bool monitorServed = monitor.wait_for(kServed) == std::future_status::ready;
    bool restServed = rest.wait_for(kServed) == std::future_status::ready;
    EXPECT_TRUE(monitorServed) << what;
    EXPECT_TRUE(restServed) << what;
    Server.Stop();
    try {
      EXPECT_EQ(monitor.get(), "SHOP-PC") << what;
      EXPECT_EQ(rest.get(), std::make_pair(200, R"({"result":[1]})"s)) << what;
    } catch (const std::exception& e) {
      ADD_FAILURE() << what << ": " << e.what();
    }
  }

  std::shared_ptr<test::TTestState> State = std::make_shared<test::TTestState>();
  TDSServer Server;
};

TEST_F(DSConnectionsTest, StaleConnectionsDoNotLockNewClientsOut) {
  enum class TKind { SilentTcp, IdleKeepAliveHttp, SlowHeaderHttp };
  const std::pair<TKind, const char*> kinds[] = {{TKind::SilentTcp, "300 silent TCP connections"},
                                                 {TKind::IdleKeepAliveHttp, "300 idle keep-alive HTTP connections"},
                                                 {TKind::SlowHeaderHttp, "300 slow-header HTTP connections"}};
  for (const auto& [kind, what] : kinds) {
    Server.Start();
    asio::io_context io;
    std::vector<tcp::socket> stale;
    for (int i = 0; i < 300; ++i) {
      if (kind == TKind::SilentTcp) {
        stale.push_back(Connect(io, Server.ActiveTcpPort()));
        Handshake(stale.back());  // one exchange, then silence
      } else {
        stale.push_back(Connect(io, Server.ActiveHttpPort()));
        if (kind == TKind::IdleKeepAliveHttp)
          ASSERT_EQ(HttpGet(stale.back(), kRest + "GetServerVersion").first, 200) << i;
        else asio::write(stale.back(), asio::buffer("GET " + kRest + "GetServerVersion HTTP/1.1\r\n"));  // and no more
      }
    }
    ExpectNewcomersServed(what);
  }
}

TEST_F(DSConnectionsTest, AFullTableMakesRoomWithTheLongestIdleConnectionThatHoldsNoKey) {
  Server.Limits().MaxConnections = 6;
  Server.Limits().MaxConnectionsPerAddress = 4;
  Server.Limits().MinIdleToMakeRoomMs = 0;
  Server.Start();
  auto holder = Module();  // from 127.0.0.1, the oldest connection, holding a key
  holder->dtmdlServerMethods();
  holder->SQLConnection1().PrepareServerMethod("TdtmdlServerMethods.Hold")->Execute();

  asio::io_context io;
  std::vector<tcp::socket> a;  // further connections of 127.0.0.1
  for (int i = 0; i < 3; ++i) {
    a.push_back(Connect(io, Server.ActiveTcpPort()));
    Handshake(a.back());
  }
  // 127.0.0.1 has its share of four: its newcomer takes the place of its longest-idle keyless one.
  a.push_back(Connect(io, Server.ActiveTcpPort()));
  Handshake(a.back());
  EXPECT_TRUE(ClosedByServer(a[0]));

  std::vector<tcp::socket> b;  // another address fills the table
  for (int i = 0; i < 2; ++i) {
    b.push_back(Connect(io, Server.ActiveTcpPort(), "127.0.0.2"));
    Handshake(b.back());
  }
  // Full: a third address's newcomer takes the place of the longest-idle keyless connection.
  tcp::socket c = Connect(io, Server.ActiveTcpPort(), "127.0.0.3");
  Handshake(c);
  EXPECT_TRUE(ClosedByServer(a[1]));
  EXPECT_EQ(holder->dtmdlServerMethods()->GetServerName(), "SHOP-PC");  // the key holder stays
  EXPECT_EQ(Server.ConnectionCount(), 6u);
}

TEST_F(DSConnectionsTest, DisconnectNoticesSayWhoWhereAndWhy) {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<TDSConnectionEvent> ended;
  Server.SetOnDisconnect([&](const TDSConnectionEvent& e) {
    std::lock_guard<std::mutex> g(lock);
    ended.push_back(e);
    changed.notify_all();
  });
  // The next disconnect notice (within kPatience).
  auto next = [&] {
    std::unique_lock<std::mutex> g(lock);
    EXPECT_TRUE(changed.wait_for(g, kPatience, [&] { return !ended.empty(); }));
    TDSConnectionEvent e = ended.empty() ? TDSConnectionEvent{} : ended.front();
    if (!ended.empty()) ended.erase(ended.begin());
    return e;
  };
  Server.Limits().StallTimeoutMs = 300;
  Server.Start();
  asio::io_context io;
  auto connected = [&] {
    tcp::socket s = Connect(io, Server.ActiveTcpPort());
    Handshake(s);
    asio::write(s, asio::buffer(R"({"method":"connect","params":[{}]})"s));
    char reply[64];
    s.read_some(asio::buffer(reply));
    return s;
  };

  auto monitor = Module();
  EXPECT_EQ(monitor->dtmdlServerMethods()->GetServerName(), "SHOP-PC");
  monitor->CloseConnection();
  TDSConnectionEvent e = next();
  EXPECT_EQ(e.Kind, TDSClientKind::Tcp);
  EXPECT_EQ(e.Reason, TDSEndReason::ClientClosed);
  EXPECT_EQ(e.PeerAddress.rfind("127.0.0.1:", 0), 0u) << e.PeerAddress;
  EXPECT_EQ(e.ClientId.rfind("instance-", 0), 0u) << e.ClientId;

  struct TCase {
    const char* Name;
    std::string Then;  // sent after connecting; empty: nothing
    TDSEndReason Expected;
  };
  for (const TCase& c :
       std::vector<TCase>{{"a request that stops half way", R"({"method":"pre)", TDSEndReason::TimedOut},
                          {"bytes that break the stream", "}}}", TDSEndReason::BadRequest},
                          {"the client's disconnect", R"({"method":"disconnect"})", TDSEndReason::ClientClosed}}) {
    tcp::socket s = connected();
    asio::write(s, asio::buffer(c.Then));
    EXPECT_EQ(next().Reason, c.Expected) << c.Name;
  }

  tcp::socket last = connected();
  Server.Stop();
  EXPECT_EQ(next().Reason, TDSEndReason::ServerClosed);
}

// Reads from s until what has arrived holds part (within kPatience); empty when the socket ends first.
std::string ReadUntil(tcp::socket& s, const std::string& part) {
  auto f = std::async(std::launch::async, [&s, part] {
    std::string got;
    char buf[512];
    asio::error_code ec;
    while (got.find(part) == std::string::npos) {
      size_t n = s.read_some(asio::buffer(buf), ec);
      if (ec) return std::string();
      got.append(buf, n);
    }
    return got;
  });
  if (f.wait_for(kPatience) == std::future_status::ready) return f.get();
  asio::error_code ec;
  s.shutdown(tcp::socket::shutdown_both, ec);
  return f.get();
}

TEST_F(DSConnectionsTest, ALongCallThatArrivedInPartsKeepsItsConnection) {
  Server.Limits().StallTimeoutMs = 300;
  Server.Start();
  asio::io_context io;
  tcp::socket s = Connect(io, Server.ActiveTcpPort());
  Handshake(s);
  const std::string block = R"({"method":"execute","params":[{"fields":[-1,false,"DataSnap.ServerMethod",)"
                            R"("TdtmdlServerMethods.Block"]}]})";
  // The call's first part comes with a whole request, whose answer shows it has been read; the rest
  // follows in a read of its own.
  asio::write(s, asio::buffer(R"({"method":"connect","params":[{}]})" + block.substr(0, 20)));
  ASSERT_NE(ReadUntil(s, R"({"result":[0,"DataSnap",2]})"), "");
  asio::write(s, asio::buffer(block.substr(20)));
  ASSERT_EQ(State->Entered.get_future().wait_for(kPatience), std::future_status::ready);
  // A request that stops half way, started after the call's: once it has been dropped, the call
  // has run longer than the stall time.
  tcp::socket stalled = Connect(io, Server.ActiveTcpPort());
  Handshake(stalled);
  asio::write(stalled, asio::buffer(R"({"method":"pre)"s));
  ASSERT_TRUE(ClosedByServer(stalled));
  State->Release.set_value();
  EXPECT_NE(ReadUntil(s, "released"), "");
  asio::write(s, asio::buffer(R"({"method":"execute","params":[{"fields":[-1,false,"DataSnap.ServerMethod",)"
                              R"("TdtmdlServerMethods.GetServerVersion"]}]})"s));
  EXPECT_NE(ReadUntil(s, R"({"result":[{"rows":[0]},)"), "") << "the next call on the same connection";
}

TEST_F(DSConnectionsTest, HttpHeadersAndIdleKeepAliveHaveDeadlines) {
  Server.Limits().HeaderTimeoutMs = 300;
  Server.Limits().HttpIdleTimeoutMs = 300;
  Server.Start();
  asio::io_context io;
  tcp::socket slow = Connect(io, Server.ActiveHttpPort());
  asio::write(slow, asio::buffer("GET " + kRest + "GetServerVersion HTTP/1.1\r\nHost: x\r\n"));
  tcp::socket idle = Connect(io, Server.ActiveHttpPort());
  EXPECT_EQ(HttpGet(idle, kRest + "GetServerVersion").first, 200);
  EXPECT_TRUE(ClosedByServer(slow));
  EXPECT_TRUE(ClosedByServer(idle));
}

TEST_F(DSConnectionsTest, CallsThatBlockDoNotHoldUpOtherConnections) {
  Server.Limits().IoThreads = 1;
  Server.Start();
  auto first = Module();
  first->dtmdlServerMethods();
  auto block = first->SQLConnection1().PrepareServerMethod("TdtmdlServerMethods.Block");
  auto call = std::async(std::launch::async, [&] { block->Execute(); });
  ASSERT_EQ(State->Entered.get_future().wait_for(kPatience), std::future_status::ready);
  for (int i = 0; i < 3; ++i) {
    auto other = std::async(std::launch::async, [this] { return Module()->dtmdlServerMethods()->GetServerVersion(); });
    ASSERT_EQ(other.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(other.get(), 1);
  }
  asio::io_context io;
  tcp::socket rest = Connect(io, Server.ActiveHttpPort());
  EXPECT_EQ(HttpGet(rest, kRest + "GetServerVersion").first, 200);
  State->Release.set_value();
  ASSERT_EQ(call.wait_for(kPatience), std::future_status::ready);
}

TEST(DSSocketOptionsTest, AcceptedSocketsProbeAQuietPeer) {
  asio::io_context io;
  tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  tcp::socket accepted = acceptor.accept();
  TDSLimits limits;
  DSSetAcceptedSocketOptions(uintptr_t(accepted.native_handle()), limits);
  auto get = [&](int level, int name) {
    int v = -1;
    socklen_t len = sizeof v;
    getsockopt(accepted.native_handle(), level, name, &v, &len);
    return v;
  };
  EXPECT_EQ(get(SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPIDLE), 2);
  EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPINTVL), 1);
  EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPCNT), 5);
  EXPECT_EQ(get(IPPROTO_TCP, TCP_NODELAY), 1);
}

}  // namespace
}  // namespace vantrel
