// REST calls: target parsing, the dispatcher's replies and sessions, and the HTTP service with the
// whole server over loopback.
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

namespace vantrel {
namespace {

using asio::ip::tcp;
constexpr auto kPatience = std::chrono::seconds(20);
const std::string kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(DSRestPathTest, Targets) {
  using K = TDSRestTarget::TKind;
  struct TCase {
    const char* Verb;
    const char* Target;
    K Kind;
    const char* Class;
    const char* Method;
    std::vector<std::string> Segments;
  } cases[] = {
      {"GET", "/datasnap/rest/TdtmdlServerMethods/GetServerName", K::Rest, "TdtmdlServerMethods", "GetServerName", {}},
      {"GET", "/DataSnap/REST/C/M/a%20b/%2F//x/", K::Rest, "C", "M", {"a b", "/", "", "x"}},
      {"GET", "/datasnap/rest/C/M/a+b?json=true&x=1", K::Rest, "C", "M", {"a+b"}},
      {"POST", "/datasnap/rest/C/M", K::Rest, "C", "updateM", {}},
      {"PUT", "/datasnap/rest/C/M/1", K::Rest, "C", "acceptM", {"1"}},
      {"DELETE", "/datasnap/rest/C/M", K::Rest, "C", "cancelM", {}},
      {"POST", "/datasnap/rest/C/%22M%22", K::Rest, "C", "M", {}},
      {"PUT", "/datasnap/rest/C/'M'/%zz", K::Rest, "C", "M", {"%zz"}},
      {"POST", "/datasnap/rest/DSAdmin/M", K::Rest, "DSAdmin", "M", {}},
      {"GET", "/datasnap/tunnel", K::Tunnel, "", "", {}},
      {"GET", "/datasnap/json", K::UnknownContext, "", "", {}},
      {"GET", "/datasnap", K::Outside, "", "", {}},
      {"GET", "/index.html", K::Outside, "", "", {}},
      {"GET", "", K::Outside, "", "", {}},
  };
  for (const auto& c : cases) {
    TDSRestTarget t = DSParseRestTarget(c.Verb, c.Target);
    EXPECT_EQ(t.Kind, c.Kind) << c.Target;
    EXPECT_EQ(t.ClassName, c.Class) << c.Target;
    EXPECT_EQ(t.MethodName, c.Method) << c.Target;
    EXPECT_EQ(t.Segments, c.Segments) << c.Target;
  }
  EXPECT_EQ(DSParseRestTarget("GET", "/datasnap/rest/C/M?JSON=true&sid=1.2.3").Query,
            (std::map<std::string, std::string>{{"json", "true"}, {"sid", "1.2.3"}}));
}

class DSRestDispatcherTest : public ::testing::Test {
 protected:
  DSRestDispatcherTest() {
    State->Picture = {1, 2, 3, 4, 5};
    State->PictureCrc = "A1B2C3D4";
    Engine->NowMs = [this] { return Now; };
    Engine->OnConnect = [this](const TDSConnectionEvent& e) { Events += "C" + e.Protocol; };
    Engine->OnDisconnect = [this](const TDSConnectionEvent& e) {
      Events += "D";
      Ended.push_back(std::string(DSClientKindText(e.Kind)) + ": " + DSEndReasonText(e.Reason));
    };
  }
  TDSHttpResponse Call(const std::string& verb, const std::string& target, const std::string& body = "",
                       const std::string& pragma = "") {
    return Rest->Handle(TDSHttpRequest{verb, target, body, pragma, ""});
  }
  int64_t Now = 1000;
  std::string Events;              // before the dispatcher, whose end reports to it
  std::vector<std::string> Ended;  // kind and reason of each disconnect
  std::shared_ptr<test::TTestState> State = std::make_shared<test::TTestState>();
  std::shared_ptr<TDSEngine> Engine = std::make_shared<TDSEngine>(test::MakeTestTable(State));
  std::unique_ptr<TDSRestDispatcher> Rest = std::make_unique<TDSRestDispatcher>(Engine);
};

std::string Repeat(const std::string& unit, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

TEST_F(DSRestDispatcherTest, Replies) {
  const std::string base = "/datasnap/rest/TdtmdlServerMethods/";
  struct TCase {
    const char* Verb;
    std::string Path;
    std::string Body;
    int Status;
    std::string Reply;
  } cases[] = {
      {"GET", "GetServerVersion", "", 200, R"({"result":[1]})"},
      {"GET", "getservername/", "", 200, R"({"result":["SHOP-PC"]})"},
      {"GET", "ToggleKeypad/open", "", 200, R"({"result":[true]})"},
      {"GET", "KeepAlive", "", 200, R"({"result":[]})"},
      {"GET", "GetJobProgress/" + kUuid + "/", "", 200, R"({"result":["A1B2C3D4",[1,2,3,4,5]]})"},
      {"GET", "GetJobProgress/" + kUuid + "/A1B2C3D4", "", 200, R"({"result":["A1B2C3D4",[]]})"},
      {"GET", "GetJobProgress/nobody", "", 500, R"({"error":"Device not authorised"})"},
      {"GET", "RegisterDevice/someone", "", 500, R"({"error":"Not approved"})"},
      {"GET", "RegisterDevice", "", 500, R"({"error":"Not approved"})"},  // missing input: NULL
      {"GET", "RegisterDevice/a/b", "", 500, R"({"error":"Too many parameters for RegisterDevice"})"},
      {"POST", "RegisterDevice/ok", "", 500,
       R"({"error":"TdtmdlServerMethods.updateRegisterDevice method not found in the server method list"})"},
      {"POST", "%22RegisterDevice%22/ok", "", 200, R"({"result":[]})"},
      {"GET", "EchoInt/-42", "", 200, R"({"result":[-42]})"},
      {"GET", "EchoInt/x", "", 500, R"({"error":"'x' is not a valid value for parameter Value"})"},
      {"GET", "Swap/caf%C3%A9%20%2F/true", "", 200, R"({"result":["yes",false,"caf\u00e9 \/"]})"},
      {"GET", "Swap/null/FALSE", "", 200, R"({"result":["no",true,""]})"},
      {"POST", "%22EchoStream%22", "[0,34,255]", 200, std::string("\0\"\xFF", 3)},  // sole stream: raw
      {"PUT", "'EchoStream'?json=true", R"({"_parameters":[[7,8]]})", 200, R"({"result":[[7,8]]})"},
      {"POST", "%22EchoStream%22", "null", 200, R"({"result":[null]})"},
      {"POST", "%22EchoStream%22", "[300]", 500,
       R"({"error":"A byte array is not a valid value for parameter Value"})"},
      {"POST", "%22EchoStream%22", "[1,", 500, R"({"error":"The request body is not valid JSON"})"},
      {"POST", "%22EchoStream%22", "[" + Repeat("0,", 4095) + "0]", 500, R"({"error":"Message has too many values"})"},
      {"POST", "%22ExecuteCustomCommand%22/u", R"("c")", 500, R"({"error":"Device not authorised: u\/c"})"},
      {"GET", "Nope", "", 500, R"({"error":"TdtmdlServerMethods.Nope method not found in the server method list"})"},
  };
  for (const auto& c : cases) {
    TDSHttpResponse r = Call(c.Verb, base + c.Path, c.Body);
    EXPECT_EQ(r.Status, c.Status) << c.Path;
    EXPECT_EQ(r.Body, c.Reply) << c.Path;
    EXPECT_EQ(r.Pragma.rfind("dssession=", 0), 0u) << c.Path;
    EXPECT_NE(r.Pragma.find(",dssessionexpires=1200000"), std::string::npos) << c.Path;
  }
  EXPECT_EQ(Call("GET", "/other").Status, 404);
  EXPECT_EQ(Call("GET", "/datasnap/cache/1").Status, 501);
  EXPECT_EQ(Call("GET", "/datasnap/rest/Foo/Bar").Status, 500);
}

TEST_F(DSRestDispatcherTest, Sessions) {
  const std::string target = "/datasnap/rest/TdtmdlServerMethods/InstanceId";
  TDSHttpResponse first = Call("GET", target);
  std::string id = first.Pragma.substr(10, first.Pragma.find(',') - 10);
  EXPECT_EQ(std::count(id.begin(), id.end(), '.'), 2) << id;
  EXPECT_EQ(Call("GET", target, "", "dssession=" + id).Body, first.Body);  // the same instance
  EXPECT_EQ(Call("GET", target + "?sid=" + id).Body, first.Body);
  EXPECT_NE(Call("GET", target).Body, first.Body);  // no session given: a new one
  TDSHttpResponse bad = Call("GET", target, "", "dssession=1.2.3");
  EXPECT_EQ(bad.Status, 403);
  EXPECT_EQ(bad.Body,
            R"({"SessionExpired":"The specified session has expired due to inactivity or was an invalid Session ID"})");
  EXPECT_TRUE(bad.Pragma.empty());

  Now += 1200001;  // unused for more than 20 minutes
  EXPECT_EQ(Call("GET", target, "", "dssession=" + id).Status, 403);
  TDSHttpResponse fresh = Call("GET", target);
  std::string freshId = fresh.Pragma.substr(10, fresh.Pragma.find(',') - 10);
  TDSHttpResponse closed = Call("GET", "/datasnap/rest/CloseSession/", "", "dssession=" + freshId);
  EXPECT_EQ(closed.Reason, R"({"result":[true]})");
  EXPECT_EQ(Call("GET", target, "", "dssession=" + freshId).Status, 403);
  EXPECT_EQ(Rest->SessionCount(), 0u);
  EXPECT_EQ(Events, "ChttpChttpDDChttpD");
  EXPECT_EQ(Ended, (std::vector<std::string>{"REST: session expired", "REST: session expired", "REST: client closed"}));
}

TEST_F(DSRestDispatcherTest, ClientsWithoutASessionCostTheSessionsInUseNothing) {
  const std::string target = "/datasnap/rest/TdtmdlServerMethods/InstanceId";
  auto call = [&](const std::string& peer, const std::string& pragma = "",
                  std::weak_ptr<TDSRestSession>* connection = nullptr) {
    TDSHttpRequest r{"GET", target, "", pragma, peer};
    r.ConnectionSession = connection;
    return Rest->Handle(r);
  };
  auto idOf = [](const TDSHttpResponse& r) { return r.Pragma.substr(10, r.Pragma.find(',') - 10); };
  // A client that keeps its session, and one that has just been given one and comes back with it.
  TDSHttpResponse keeper = call("192.168.1.20:5000");
  const std::string keeperId = idOf(keeper);
  ASSERT_EQ(call("192.168.1.20:5000", "dssession=" + keeperId).Body, keeper.Body);
  TDSHttpResponse newcomer = call("192.168.1.30:5000");
  // A fast client that never sends its session, each request on a new connection.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(call("192.168.1.99:" + std::to_string(i)).Status, 200);
  EXPECT_LE(Rest->SessionCount(), 2 + Engine->Limits.MaxRestSessionsPerAddress);
  TDSHttpResponse again = call("192.168.1.20:5000", "dssession=" + keeperId);
  EXPECT_EQ(again.Status, 200);
  EXPECT_EQ(again.Body, keeper.Body);  // still its own instance
  EXPECT_EQ(call("192.168.1.30:5000", "dssession=" + idOf(newcomer)).Body, newcomer.Body);

  // On one keep-alive connection, requests without a session share the one the first was given.
  std::weak_ptr<TDSRestSession> connection;
  const size_t before = Rest->SessionCount();
  TDSHttpResponse first = call("192.168.1.40:6000", "", &connection);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(call("192.168.1.40:6000", "", &connection).Pragma, first.Pragma);
  EXPECT_EQ(Rest->SessionCount(), before + 1);

  // Expired sessions go at the next sweep, without any request; the sweep tells when the first
  // session left expires, and that there is none left.
  Now += Engine->Limits.RestSessionTimeoutMs - 1000;
  call("192.168.1.40:6000", "", &connection);  // used again: it expires last
  Now += 1001;
  EXPECT_EQ(Rest->Sweep(), Engine->Limits.RestSessionTimeoutMs - 1000);
  EXPECT_EQ(Rest->SessionCount(), 1u);
  Now += Engine->Limits.RestSessionTimeoutMs;
  EXPECT_EQ(Rest->Sweep(), -1);
  EXPECT_EQ(Rest->SessionCount(), 0u);
}

TEST_F(DSRestDispatcherTest, SessionBoundsHoldWhileSessionsArePinned) {
  Engine->Limits.MaxRestSessions = 8;
  Engine->Limits.MaxRestSessionsPerAddress = 3;
  const struct {
    const char* Host;
    int Status;
  } calls[] = {
      {"10.0.0.1", 200}, {"10.0.0.1", 200}, {"10.0.0.1", 200}, {"10.0.0.1", 503},  // the address's share
      {"10.0.0.2", 200}, {"10.0.0.2", 200}, {"10.0.0.2", 200},                     //
      {"10.0.0.3", 200}, {"10.0.0.3", 200}, {"10.0.0.3", 503},                     // the whole table
      {"10.0.0.4", 503},
  };
  int port = 1000;
  for (const auto& c : calls) {  // each pins its new session: none can make room
    TDSHttpResponse r = Rest->Handle(TDSHttpRequest{"GET", "/datasnap/rest/TdtmdlServerMethods/Hold", "", "",
                                                    std::string(c.Host) + ":" + std::to_string(++port)});
    EXPECT_EQ(r.Status, c.Status) << c.Host;
    if (c.Status == 503) EXPECT_EQ(r.Body, R"({"error":"Too many sessions"})");
    EXPECT_LE(Rest->SessionCount(), Engine->Limits.MaxRestSessions);
  }
  EXPECT_EQ(Engine->Budget.Counted(TDSBudgetEvent::SessionRefused), 3u);
}

TEST_F(DSRestDispatcherTest, TunnelSessionsAreBounded) {
  using namespace std::string_literals;
  Engine->Limits.MaxTunnelSessionsPerAddress = 2;
  Engine->Limits.MaxOutputBytes = 300;
  auto put = [&](const std::string& host, const std::string& sid, const std::string& body) {
    return Rest->Handle(TDSHttpRequest{"PUT", "/datasnap/tunnel?dss=" + sid, body, "", host + ":4000"});
  };
  auto sidOf = [](const TDSHttpResponse& r) { return r.Body.substr(14, r.Body.find('"', 14) - 14); };
  const std::string connect = R"({"method":"connect","params":[{}]})";
  // Sessions per address.
  const std::string a = sidOf(put("10.0.0.1", "0", ""));
  put("10.0.0.1", "0", "");
  EXPECT_EQ(put("10.0.0.1", "0", "").Body, R"({"error":"Too many tunnel sessions"})");
  EXPECT_EQ(put("10.0.0.2", "0", "").Status, 200);
  EXPECT_EQ(Engine->Budget.Counted(TDSBudgetEvent::SessionRefused), 1u);
  // Replies left untaken: no request runs past the bound; the session ends.
  std::string many;
  for (int i = 0; i < 20; ++i) many += connect;
  put("10.0.0.1", a, many);
  std::string output;
  for (TDSHttpResponse r; (r = Call("GET", "/datasnap/tunnel?dss=" + a + "&c=100000")).Status == 200;) output += r.Body;
  EXPECT_LE(output.size(), 300u + 200u);
  EXPECT_NE(output.find("Too many replies not taken"), std::string::npos) << output;
  EXPECT_EQ(Engine->Budget.Counted(TDSBudgetEvent::OutputRefused), 1u);
  // A request that has begun and stops arriving goes with its session at the stall time.
  const std::string b = sidOf(put("10.0.0.3", "0", connect + "{\"method\":"));
  Now += Engine->Limits.StallTimeoutMs;
  EXPECT_EQ(Rest->Sweep(), 1);
  Now += 1;
  Rest->Sweep();
  EXPECT_EQ(put("10.0.0.3", b, "\"x\"}").Body, R"({"error":"Invalid tunnel session"})");
  EXPECT_EQ(Ended.back(), "tunnel: timed out");
}

TEST_F(DSRestDispatcherTest, TunnelCarriesTheTcpStream) {
  using namespace std::string_literals;
  TDSHttpResponse first =
      Call("PUT", "/datasnap/tunnel?dss=0&c=39", "\x05\x05\x05\x05\x05"s + R"({"method":"connect","params":[{}]})");
  ASSERT_EQ(first.Status, 200);
  const std::string sid = first.Body.substr(14, first.Body.find('"', 14) - 14);
  EXPECT_EQ(first.Body, R"({"response":[")" + sid + R"(",39]})");
  EXPECT_EQ(Call("GET", "/datasnap/tunnel?dss=" + sid + "&c=3").Body, "\x06\0\0"s);  // read in pieces
  EXPECT_EQ(Call("GET", "/datasnap/tunnel?dss=" + sid + "&c=100").Body, "\0\0"s + R"({"result":[0,"DataSnap",2]})");
  EXPECT_EQ(Call("GET", "/datasnap/tunnel?dss=" + sid + "&c=100").Status, 500);  // nothing to read
  Call("POST", "/datasnap/tunnel?dss=" + sid,
       R"({"method":"prepare","params":[-1,false,"DataSnap.ServerMethod","TdtmdlServerMethods.GetServerName"]})");
  Call("GET", "/datasnap/tunnel?dss=" + sid + "&c=1000");
  Call("PUT", "/datasnap/tunnel?dss=" + sid, R"({"method":"execute","params":[{"handle":[0]}]})");
  EXPECT_EQ(Call("GET", "/datasnap/tunnel?dss=" + sid + "&c=1000").Body, R"({"result":[{"rows":[0]},{"data":[8,)"
                                                                         "\x27SHOP-PC]}]}"s);
  EXPECT_EQ(Events, "Chttp");
  EXPECT_EQ(Call("POST", "/datasnap/tunnel", "dss=-" + sid).Status, 200);
  EXPECT_EQ(Events, "ChttpD");
  EXPECT_EQ(Ended, std::vector<std::string>{"tunnel: client closed"});
  EXPECT_EQ(Call("GET", "/datasnap/tunnel?dss=" + sid + "&c=100").Body, R"({"error":"Invalid tunnel session"})");
}

TEST_F(DSRestDispatcherTest, CallsAnsweredLater) {
  // REST: the response is made once the wait is over; a failed wait is the call's error.
  for (bool fails : {false, true}) {
    TDSHttpResponse r = Call("GET", "/datasnap/rest/TdtmdlServerMethods/Later");
    ASSERT_TRUE(r.Later && r.Finish);
    State->Later->Finish(fails ? std::make_exception_ptr(Exception("Not approved")) : nullptr);
    TDSHttpResponse answer = r.Finish();
    EXPECT_FALSE(answer.Later);
    EXPECT_EQ(answer.Status, fails ? 500 : 200);
    EXPECT_EQ(answer.Body, fails ? R"({"error":"Not approved"})" : R"({"result":["answered"]})");
  }
  // Tunnel: the write that ran the call is answered with it; the requests after it, also those of a
  // later write, run once it is answered, in order.
  const std::string execute = R"({"method":"execute","params":[{"fields":[0,0,"DataSnap.ServerMethod",)"
                              R"("TdtmdlServerMethods.)";
  const TDSHttpResponse first = Call("PUT", "/datasnap/tunnel?dss=0", R"({"method":"connect","params":[{}]})");
  const std::string sid = first.Body.substr(14, first.Body.find('"', 14) - 14);
  const std::string later = execute + R"(Later"]}]})";
  TDSHttpResponse put = Call("PUT", "/datasnap/tunnel?dss=" + sid, later);
  ASSERT_TRUE(put.Later && put.Finish);
  TDSHttpResponse more = Call("PUT", "/datasnap/tunnel?dss=" + sid, execute + R"(GetServerName"]}]})");
  EXPECT_FALSE(more.Later);
  EXPECT_EQ(Call("GET", "/datasnap/tunnel?dss=" + sid + "&c=1000").Body, R"({"result":[0,"DataSnap",2]})");
  EXPECT_EQ(Call("GET", "/datasnap/tunnel?dss=" + sid + "&c=1000").Status, 500);  // nothing yet
  State->Later->Finish();
  TDSHttpResponse answered = put.Finish();
  EXPECT_FALSE(answered.Later);
  EXPECT_EQ(answered.Body, R"({"response":[")" + sid + R"(",)" + std::to_string(later.size()) + "]}");
  const std::string output = Call("GET", "/datasnap/tunnel?dss=" + sid + "&c=1000").Body;
  EXPECT_LT(output.find("answered"), output.find("SHOP-PC")) << output;
}

// Minimal HTTP/1.1 client over one keep-alive connection.
struct THttpClient {
  asio::io_context Io;
  tcp::socket Socket{Io};
  std::string Pending;
  std::string Head;  // of the last reply
  // From source (any of 127/8: Linux answers on all of it), so that one test can be many addresses.
  explicit THttpClient(uint16_t port, const char* source = "127.0.0.1") {
    Socket.open(tcp::v4());
    Socket.bind(tcp::endpoint(asio::ip::make_address(source), 0));
    Socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  // Returns status and body.
  std::pair<int, std::string> Get(const std::string& target, const std::string& headers = "") {
    return Send("GET", target, "", headers);
  }
  std::pair<int, std::string> Send(const std::string& verb, const std::string& target, const std::string& content,
                                   const std::string& headers = "") {
    asio::write(Socket,
                asio::buffer(verb + " " + target + " HTTP/1.1\r\nHost: x\r\nAccept: application/JSON\r\n" + headers +
                             "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content));
    size_t end;
    while ((end = Pending.find("\r\n\r\n")) == std::string::npos) ReadMore();
    std::string head = Head = Pending.substr(0, end);
    Pending.erase(0, end + 4);
    size_t cl = head.find("Content-Length: ");
    size_t len = cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 16));
    while (Pending.size() < len) ReadMore();
    std::string body = Pending.substr(0, len);
    Pending.erase(0, len);
    return {std::stoi(head.substr(9, 3)), body};
  }
  void ReadMore() {
    char buf[4096];
    size_t n = Socket.read_some(asio::buffer(buf));
    Pending.append(buf, n);
  }
};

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
