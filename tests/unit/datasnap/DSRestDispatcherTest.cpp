// REST calls through the dispatcher: replies, sessions and their bounds, the tunnel, calls answered later.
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

}  // namespace
}  // namespace vantrel
