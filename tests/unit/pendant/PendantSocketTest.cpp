// The pendant's WebSocket on a real HTTP service on loopback, over the server core on the
// simulated platform: jog presses through the remote methods' key operations, releases on button
// up, on lease expiry (virtual clock) and when the socket goes; refused devices; the service stops
// with a socket open; a press tells the device book the pendant's kind and address.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "core/pendant/PendantSite.h"
#include "unit/ServerFixture.h"

namespace vantrel {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

constexpr int kWaitMs = 5000;  // an upper bound for events that come in microseconds

class PendantSocketTest : public ::testing::Test {
 protected:
  PendantSocketTest() {
    S.Keyboard.SetOnKey([this](const TKeyEventRecord&) {
      std::lock_guard<std::mutex> g(Lock);
      Changed.notify_all();
    });
  }

  std::unique_ptr<websocket::stream<net::ip::tcp::socket>> Open(const std::string& userAgent = "") {
    auto ws = std::make_unique<websocket::stream<net::ip::tcp::socket>>(Io);
    net::ip::tcp::endpoint ep(net::ip::make_address("127.0.0.1"), uint16_t(S.HttpPort()));
    ws->next_layer().connect(ep);
    if (!userAgent.empty())
      ws->set_option(websocket::stream_base::decorator(
          [userAgent](websocket::request_type& r) { r.set(beast::http::field::user_agent, userAgent); }));
    ws->handshake("127.0.0.1", TPendantSite::SocketPath);
    ws->text(true);
    return ws;
  }
  static std::string Read(websocket::stream<net::ip::tcp::socket>& ws) {
    beast::flat_buffer b;
    ws.read(b);
    return beast::buffers_to_string(b.data());
  }
  static void Say(websocket::stream<net::ip::tcp::socket>& ws, const std::string& m) { ws.write(net::buffer(m)); }

  // Waits (on the keyboard's notifications, never a sleep) until the keys down are `down`.
  bool KeysDownBecome(std::vector<uint8_t> down) {
    std::unique_lock<std::mutex> l(Lock);
    return Changed.wait_for(l, std::chrono::milliseconds(kWaitMs), [&] { return S.Keyboard.KeysDown() == down; });
  }

  // Before the server: keys still down when it shuts down come up through the notification.
  std::mutex Lock;
  std::condition_variable Changed;
  test::TServerFixture S;
  net::io_context Io;
};

TEST_F(PendantSocketTest, HoldPressesButtonUpReleases) {
  S.Approve("DEV-A");
  auto ws = Open();
  Say(*ws, R"({"jog":"PosX","id":"dev-a"})");  // letter case of the ID does not matter
  EXPECT_EQ(Read(*ws), R"({"pressed":"PosX"})");
  EXPECT_TRUE(KeysDownBecome({0x27}));  // Right arrow
  Say(*ws, R"({"jog":"PosX","id":"dev-a"})");
  Say(*ws, R"({"stop":true})");
  EXPECT_EQ(Read(*ws), R"({"released":"stop"})");
  EXPECT_TRUE(KeysDownBecome({}));
  EXPECT_EQ(S.Log, (std::vector<std::string>{"PosX"}));  // the remote method's own log line
}

TEST_F(PendantSocketTest, PressesTellTheDeviceBookWhereThePendantIs) {
  S.Approve("DEV-A");
  auto ws = Open("Mozilla/5.0 (Android 14; Mobile; rv:121.0) Gecko/121.0 Firefox/121.0");
  Say(*ws, R"({"jog":"PosX","id":"DEV-A"})");
  EXPECT_EQ(Read(*ws), R"({"pressed":"PosX"})");
  const TDeviceFacts facts = S.Core->DeviceBook().Facts("DEV-A");
  EXPECT_EQ(facts.Name, "Browser pendant (Android, Firefox)");
  EXPECT_EQ(facts.LastAddress, "127.0.0.1");
  Say(*ws, R"({"stop":true})");
  EXPECT_EQ(Read(*ws), R"({"released":"stop"})");
}

TEST_F(PendantSocketTest, SwapFollowsTheServer) {
  S.Approve("DEV-A");
  S.Running.Set(ServerIni::SwapXY, true);
  auto ws = Open();
  Say(*ws, R"({"jog":"PosY","id":"DEV-A"})");
  EXPECT_EQ(Read(*ws), R"({"pressed":"PosY"})");
  EXPECT_TRUE(KeysDownBecome({0x27}));  // +Y with X and Y swapped: Right arrow
}

TEST_F(PendantSocketTest, SilenceEndsTheLease) {
  S.Approve("DEV-A");
  auto ws = Open();
  Say(*ws, R"({"jog":"NegZ","id":"DEV-A"})");
  EXPECT_EQ(Read(*ws), R"({"pressed":"NegZ"})");
  S.Clock.Advance(499);
  EXPECT_TRUE(KeysDownBecome({0x22}));
  S.Clock.Advance(1);  // 500 ms without a heartbeat
  EXPECT_EQ(Read(*ws), R"({"released":"lease"})");
  EXPECT_TRUE(KeysDownBecome({}));
}

TEST_F(PendantSocketTest, HeartbeatsRenewTheHoldLimit) {
  S.Approve("DEV-A");
  S.Running.Set(ServerIni::JogHoldSeconds, 5);
  auto ws = Open();
  Say(*ws, R"({"jog":"PosX","id":"DEV-A"})");
  EXPECT_EQ(Read(*ws), R"({"pressed":"PosX"})");
  for (int i = 0; i < 15; ++i) {  // 6 s of holding, a heartbeat every 400 ms
    Say(*ws, R"({"jog":"PosX","id":"DEV-A"})");
    Say(*ws, "-");  // its answer comes after the heartbeat has been handled
    EXPECT_EQ(Read(*ws), R"({"error":"Unreadable message"})");
    S.Clock.Advance(400);
  }
  EXPECT_TRUE(S.Core->Keys().ReleaseIdleKeys().empty());
  EXPECT_EQ(S.Keyboard.KeysDown(), std::vector<uint8_t>{0x27});
}

TEST_F(PendantSocketTest, ClosedSocketReleases) {
  S.Approve("DEV-A");
  auto ws = Open();
  Say(*ws, R"({"jog":"PosY","id":"DEV-A"})");
  EXPECT_EQ(Read(*ws), R"({"pressed":"PosY"})");
  ws->next_layer().close();  // no close handshake: the page's network is gone
  EXPECT_TRUE(KeysDownBecome({}));
}

TEST_F(PendantSocketTest, SocketNoticesSayWhichDeviceFromWhereAndWhy) {
  S.Approve("DEV-A");
  auto kept = std::make_shared<std::vector<std::string>>();  // the server may outlive this test's body
  std::vector<std::string>& notices = *kept;
  S.Core->AddConnectionListener([this, kept](bool connected, const TDSConnectionEvent& e) {
    std::lock_guard<std::mutex> g(Lock);
    kept->push_back(std::string(connected ? "+" : "-") + DSClientKindText(e.Kind) + " " +
                    e.PeerAddress.substr(0, e.PeerAddress.rfind(':')) + " " + e.ClientId + " " +
                    DSEndReasonText(e.Reason));
    Changed.notify_all();
  });
  auto ws = Open();
  Say(*ws, R"({"jog":"PosY","id":"DEV-A"})");
  EXPECT_EQ(Read(*ws), R"({"pressed":"PosY"})");
  ws->close(websocket::close_code::normal);
  std::unique_lock<std::mutex> l(Lock);
  EXPECT_TRUE(Changed.wait_for(l, std::chrono::milliseconds(kWaitMs), [&] { return notices.size() == 2; }));
  EXPECT_EQ(notices, (std::vector<std::string>{"+WebSocket 127.0.0.1  ", "-WebSocket 127.0.0.1 DEV-A client closed"}));
}

TEST_F(PendantSocketTest, RevokingADeviceClosesItsSocketsOnly) {
  S.Approve("DEV-A");
  S.Approve("DEV-B");
  auto kept = std::make_shared<std::vector<std::string>>();  // the server may outlive this test's body
  S.Core->AddConnectionListener([this, kept](bool connected, const TDSConnectionEvent& e) {
    std::lock_guard<std::mutex> g(Lock);
    if (!connected) kept->push_back(e.ClientId + " " + DSEndReasonText(e.Reason));
    Changed.notify_all();
  });
  auto a = Open(), b = Open();
  Say(*a, R"({"jog":"PosX","id":"DEV-A"})");
  EXPECT_EQ(Read(*a), R"({"pressed":"PosX"})");
  Say(*b, R"({"jog":"NegZ","id":"DEV-B"})");
  EXPECT_EQ(Read(*b), R"({"pressed":"NegZ"})");
  EXPECT_TRUE(KeysDownBecome({0x27, 0x22}));

  S.Core->RevokeDevice("dev-a");
  EXPECT_EQ(S.Keyboard.KeysDown(), std::vector<uint8_t>{0x22});
  beast::flat_buffer buffer;
  beast::error_code ec;
  a->read(buffer, ec);
  EXPECT_TRUE(ec) << "the revoked device's socket stayed open";
  {
    std::unique_lock<std::mutex> l(Lock);
    EXPECT_TRUE(Changed.wait_for(l, std::chrono::milliseconds(kWaitMs), [&] { return !kept->empty(); }));
    EXPECT_EQ(*kept, std::vector<std::string>{"DEV-A revoked"});
  }
  Say(*b, R"({"stop":true})");  // the other device's socket goes on
  EXPECT_EQ(Read(*b), R"({"released":"stop"})");
  EXPECT_TRUE(KeysDownBecome({}));
}

TEST_F(PendantSocketTest, RefusedDeviceCannotJog) {
  auto ws = Open();
  Say(*ws, R"({"jog":"PosX","id":"STRANGER"})");
  EXPECT_EQ(Read(*ws), R"({"error":"Device not authorised","refused":"PosX"})");
  Say(*ws, R"({"jog":"PosX","id":"STRANGER"})");  // heartbeats of the refused hold are ignored
  Say(*ws, R"({"jog":"sideways","id":"STRANGER"})");
  EXPECT_EQ(Read(*ws), R"({"error":"Unknown jog"})");
  Say(*ws, "not json");
  EXPECT_EQ(Read(*ws), R"({"error":"Unreadable message"})");
  EXPECT_TRUE(S.Keyboard.Events().empty());
  EXPECT_TRUE(S.Log.empty());
}

TEST_F(PendantSocketTest, JobStateGoesOnlyToApprovedWatchersAtOnceAndOnEachEvent) {
  S.Approve("DEV-A");
  auto stranger = Open();
  Say(*stranger, R"({"watch":"job","id":"STRANGER"})");
  EXPECT_EQ(Read(*stranger), R"({"error":"Device not authorised","refused":"job"})");
  auto ws = Open();
  Say(*ws, R"({"watch":"job","id":"DEV-A"})");
  EXPECT_EQ(Read(*ws).rfind(R"({"job":{)", 0), 0u);
  S.Core->Jobs().Look(true, "a");
  S.Core->Jobs().Look(true, "b");  // the picture changes: a job started
  const std::string started = Read(*ws);
  EXPECT_NE(started.find(R"("state":"running")"), std::string::npos) << started;
  EXPECT_NE(started.find(R"("jobs":[])"), std::string::npos) << started;
  Say(*stranger, R"({"watch":"job","id":"STRANGER"})");  // the stranger got no push in between
  EXPECT_EQ(Read(*stranger), R"({"error":"Device not authorised","refused":"job"})");
  S.Core->RevokeDevice("DEV-A");  // a watching page's socket goes with its device
  beast::flat_buffer b;
  beast::error_code ec;
  ws->read(b, ec);
  EXPECT_TRUE(ec);
}

TEST_F(PendantSocketTest, StoppingTheServiceEndsSocketsAndReleases) {
  S.Approve("DEV-A");
  auto ws = Open();
  Say(*ws, R"({"jog":"PosX","id":"DEV-A"})");
  EXPECT_EQ(Read(*ws), R"({"pressed":"PosX"})");
  S.Hosting->Stop();
  EXPECT_TRUE(KeysDownBecome({}));
  beast::flat_buffer b;
  beast::error_code ec;
  ws->read(b, ec);
  EXPECT_TRUE(ec);
}

TEST_F(PendantSocketTest, PageAndRestShareThePort) {
  std::string page = S.Http("GET", "/pendant/");
  EXPECT_NE(page.find("HTTP/1.1 200"), std::string::npos);
  EXPECT_NE(page.find("ETag: \""), std::string::npos);
  EXPECT_NE(page.find("/pendant/pendant.js"), std::string::npos);
  std::string rest = S.Http("GET", "/datasnap/rest/TdtmdlServerMethods/GetServerVersion");
  EXPECT_NE(rest.find("{\"result\":[1]}"), std::string::npos);
  EXPECT_NE(S.Http("GET", "/elsewhere").find("HTTP/1.1 404"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
