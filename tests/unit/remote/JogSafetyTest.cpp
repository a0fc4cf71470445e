// Held jog keys never outlive their client, over real sockets against the simulated platform with
// the virtual clock: a killed client, a client whose link is cut, a REST client that goes quiet,
// releases and presses while another client's custom command is typing, and commands that type
// refused while a jog key is held, over TCP and REST.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "core/base/Exceptions.h"
#include "core/serverbase/VantrelConsts.h"
#include "support/ChildProcess.h"
#include "support/NetnsPeer.h"
#include "unit/ServerFixture.h"

using namespace vantrel;
using vantrel::test::TChildProcess;
using vantrel::test::TServerFixture;
using vantrel::test::WaitFor;

namespace {

const std::string Id = "5B2C0E4A-1D3F-4C6B-9A8E-7F1D2C3B4A5E";

bool LogHas(TServerFixture& f, const std::string& line) {
  std::lock_guard<std::mutex> g(f.LogLock);
  return std::find(f.Log.begin(), f.Log.end(), line) != f.Log.end();
}

}  // namespace

TEST(JogSafety, KilledClientReleasesAtOnce) {
  TServerFixture f;
  f.Approve(Id);
  // The client tool holds its connection open after the call until it is killed.
  TChildProcess client({VANTREL_CLIENT_CLI, "--host", "127.0.0.1", "--port", std::to_string(f.TcpPort()), "--stay",
                        "MouseDownPosX", Id});
  ASSERT_EQ(client.ReadLine(), "called");
  EXPECT_EQ(f.Keyboard.KeysDown(), (std::vector<uint8_t>{0x27}));
  client.Kill();
  EXPECT_TRUE(WaitFor([&] { return f.Keyboard.KeysDown().empty(); }));
  EXPECT_EQ(f.Clock.NowMs(), 0);  // by the end of the connection, not by the hold limit
}

TEST(JogSafety, CutClientIsReleasedByTheHoldLimit) {
  if (std::string why = test::TNetnsPeer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  TServerFixture f;
  f.Approve(Id);
  test::TNetnsPeer peer;
  auto module = std::make_unique<TClientModule1>();
  module->SetHost(peer.HostAddress());
  module->SetPort(f.TcpPort());
  peer.Run([&] { module->dtmdlServerMethods()->MouseDownPosX(Id); });
  ASSERT_EQ(f.Keyboard.KeysDown(), (std::vector<uint8_t>{0x27}));
  peer.Cut();
  f.Clock.Advance(4900);
  EXPECT_TRUE(f.Core->Keys().ReleaseIdleKeys().empty());
  EXPECT_EQ(f.Keyboard.KeysDown(), (std::vector<uint8_t>{0x27}));
  f.Clock.Advance(100);  // JogHoldSeconds (5 by default) without a call: the watchdog's next tick
  EXPECT_TRUE(WaitFor([&] { return f.Keyboard.KeysDown().empty(); }));
  EXPECT_TRUE(LogHas(f, "Right arrow released: no call from its client for 5 s"));
  module.release();  // its socket leads nowhere now; the server ends the connection at its stop
}

TEST(JogSafety, QuietRestPressIsReleasedByTheHoldLimitAndAnyCallRenewsIt) {
  TServerFixture f;
  f.Approve(Id);
  std::string r = f.Http("GET", "/datasnap/rest/TdtmdlServerMethods/MouseDownNegX/" + Id);
  ASSERT_NE(r.find("200"), std::string::npos) << r;
  ASSERT_EQ(f.Keyboard.KeysDown(), (std::vector<uint8_t>{0x25}));
  // A poll of the same device, on a request of its own, renews the hold.
  f.Clock.Advance(4000);
  r = f.Http("GET", "/datasnap/rest/TdtmdlServerMethods/GetJobProgress/" + Id + "/");
  ASSERT_NE(r.find("200"), std::string::npos) << r;
  f.Clock.Advance(4900);
  EXPECT_TRUE(f.Core->Keys().ReleaseIdleKeys().empty());
  EXPECT_EQ(f.Keyboard.KeysDown(), (std::vector<uint8_t>{0x25}));
  f.Clock.Advance(100);
  EXPECT_TRUE(WaitFor([&] { return f.Keyboard.KeysDown().empty(); }));
  EXPECT_TRUE(LogHas(f, "Left arrow released: no call from its client for 5 s"));
}

TEST(JogSafety, MouseUpDuringAnotherClientsCustomCommandReturnsAtOnce) {
  TServerFixture f;
  f.Approve(Id);
  // The typing client's command stops inside its fifth character until the gate opens.
  std::promise<void> gate, stopped;
  std::shared_future<void> open = gate.get_future().share();
  f.Keyboard.SetOnKey([&](const TKeyEventRecord& e) {
    if (e.VirtualKey == 'E' && !e.IsUp()) {
      stopped.set_value();
      open.wait();
    }
  });
  auto jogger = f.Client();
  auto typer = f.Client();
  auto typing = std::async(std::launch::async,
                           [&] { typer->dtmdlServerMethods()->ExecuteCustomCommand(Id, "ABCDEFGHIJKLMNOPQRST"); });
  stopped.get_future().wait();

  auto jog = std::async(std::launch::async, [&] {
    std::string refused;
    try {
      jogger->dtmdlServerMethods()->MouseDownNegZ(Id);
    } catch (const Exception& e) {
      refused = e.Message();
    }
    jogger->dtmdlServerMethods()->MouseUp(Id);
    return refused;
  });
  bool answered = jog.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!answered) gate.set_value();
  ASSERT_TRUE(answered) << "the press or MouseUp waited for the other client's command";
  EXPECT_EQ(jog.get(), std::string("Remote error: ") + JogRefusedBusyMessage);
  std::vector<uint8_t> down = f.Keyboard.KeysDown();
  EXPECT_EQ(down, (std::vector<uint8_t>{'E'}));  // the refused press sent nothing; only the command's key is down
  gate.set_value();
  typing.get();
  EXPECT_TRUE(f.Keyboard.KeysDown().empty());
  auto events = f.Keyboard.Events();
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const TKeyEventRecord& e) { return e.VirtualKey >= 'A' && e.VirtualKey <= 'T'; }),
            40);  // the command typed on to its end
}

// While a jog key is held, a command that types keys is refused at once, whoever sends it (the
// holder too) and over either protocol, with the same message; jog presses and MouseUp still work,
// and the command runs once the key is up.
TEST(JogSafety, TypingCommandsAreRefusedWhileAJogKeyIsHeldOverTcpAndRest) {
  const std::string Other = "0A5E7C3B-91D2-4F6E-B8A4-C2D1E0F9A7B3";
  TServerFixture f;
  f.Approve(Id);
  f.Approve(Other);
  auto tcp = f.Client();
  // One call over either protocol; its error message, empty when it succeeded.
  auto call = [&](bool rest, const std::string& method, const std::string& device, const std::string& text = "") {
    if (rest) {
      std::string r = f.Http(
          "GET", "/datasnap/rest/TdtmdlServerMethods/" + method + "/" + device + (text.empty() ? "" : "/" + text));
      if (r.compare(0, 12, "HTTP/1.1 200") == 0) return std::string();
      size_t at = r.find("{\"error\":\"");
      if (at == std::string::npos) return r;
      at += 10;
      return r.substr(at, r.find('"', at) - at);
    }
    auto& c = *tcp->dtmdlServerMethods();
    try {
      if (method == "MouseDownPosX") c.MouseDownPosX(device);
      else if (method == "MouseDownPosZ") c.MouseDownPosZ(device);
      else if (method == "MouseUp") c.MouseUp(device);
      else if (method == "ZeroXY") c.ZeroXY(device);
      else if (method == "PressEnter") c.PressEnter(device);
      else if (method == "Escape") c.Escape(device);
      else if (method == "ExecuteCustomCommand") c.ExecuteCustomCommand(device, text);
      else ADD_FAILURE() << method;
    } catch (const Exception& e) {
      const std::string remote = "Remote error: ";
      std::string m = e.Message();
      return m.compare(0, remote.size(), remote) == 0 ? m.substr(remote.size()) : m;
    }
    return std::string();
  };
  const struct {
    const char* Name;
    bool RestHolder, RestSender;
    std::string Sender;
  } cases[] = {
      {"TCP holder, the holder's own command on its connection", false, false, Id},
      {"TCP holder, REST command from another device", false, true, Other},
      {"REST holder, TCP command from another device", true, false, Other},
      {"REST holder, the holder's own command over REST", true, true, Id},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    ASSERT_EQ(call(k.RestHolder, "MouseDownPosX", Id), "");
    ASSERT_EQ(f.Keyboard.KeysDown(), (std::vector<uint8_t>{0x27}));
    f.Keyboard.Clear();
    for (std::string method : {"ZeroXY", "PressEnter", "Escape", "ExecuteCustomCommand"})
      EXPECT_EQ(call(k.RestSender, method, k.Sender, method == "ExecuteCustomCommand" ? "G0" : ""),
                CommandRefusedJogHeldMessage)
          << method;
    EXPECT_TRUE(f.Keyboard.Events().empty()) << "a refused command typed";
    EXPECT_EQ(call(k.RestSender, "MouseDownPosZ", k.Sender), "");  // presses still work
    EXPECT_EQ(f.Keyboard.KeysDown(), (std::vector<uint8_t>{0x21}));
    EXPECT_EQ(call(k.RestSender, "MouseUp", k.Sender), "");
    EXPECT_TRUE(f.Core->Keys().HeldKeys().empty());
    f.Keyboard.Clear();
    EXPECT_EQ(call(k.RestSender, "PressEnter", k.Sender), "");  // nothing held: obeyed
    EXPECT_EQ(f.Keyboard.Events().size(), 2u);
  }
  EXPECT_TRUE(LogHas(f, "[Z2] refused: a jog key is held"));
  EXPECT_TRUE(LogHas(f, "[G0] refused: a jog key is held"));
}
