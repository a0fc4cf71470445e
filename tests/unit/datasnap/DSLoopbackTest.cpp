// Our client against our TCP transport over loopback, and the transport's behaviour with clients
// that misbehave.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>

#include "DSTestSupport.h"
#include "core/datasnap/DSTCPServerTransport.h"
#include "core/methods/ServerConnectionDM.h"

namespace vantrel {
namespace {

using namespace std::string_literals;
using asio::ip::tcp;
constexpr auto kPatience = std::chrono::seconds(20);  // waits end on events; this only bounds a failure
const std::string kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A socket speaking raw bytes to the server.
struct TRawClient {
  asio::io_context Io;
  tcp::socket Socket{Io};
  explicit TRawClient(uint16_t port) { Socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)); }
  void Send(const std::string& s) { asio::write(Socket, asio::buffer(s)); }
  std::string Read(size_t n) {
    std::string s(n, '\0');
    asio::read(Socket, asio::buffer(s));
    return s;
  }
  // Everything until the server closes the connection (bounded by kPatience).
  std::string ReadUntilClosed() {
    auto f = std::async(std::launch::async, [this] {
      std::string all;
      char buf[4096];
      asio::error_code ec;
      for (;;) {
        size_t n = Socket.read_some(asio::buffer(buf), ec);
        if (ec) return all;
        all.append(buf, n);
      }
    });
    if (f.wait_for(kPatience) != std::future_status::ready) {
      asio::error_code ec;
      Socket.shutdown(tcp::socket::shutdown_both, ec);
      ADD_FAILURE() << "server did not close the connection";
    }
    return f.get();
  }
};

class DSLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override { StartServer(); }
  void StartServer() {
    Engine = std::make_shared<TDSEngine>(test::MakeTestTable(State));
    Engine->Limits = Limits;
    Engine->OnConnect = [events = Events](const TDSConnectionEvent&) { events->Count(events->Connects); };
    Engine->OnDisconnect = [events = Events](const TDSConnectionEvent&) { events->Count(events->Disconnects); };
    Transport = std::make_unique<TDSTCPServerTransport>(Engine);
    Transport->Start(0, "127.0.0.1");
    Port = Transport->LocalPort();
  }
  bool WaitFor(const int& n, int value) {
    std::unique_lock<std::mutex> g(Events->Lock);
    return Events->Changed.wait_for(g, kPatience, [&] { return n == value; });
  }
  std::unique_ptr<TClientModule1> Module() {
    auto m = std::make_unique<TClientModule1>();
    m->SetHost("127.0.0.1");
    m->SetPort(Port);
    return m;
  }

  TDSLimits Limits;
  std::shared_ptr<test::TTestState> State = std::make_shared<test::TTestState>();
  std::shared_ptr<TDSEngine> Engine;
  std::unique_ptr<TDSTCPServerTransport> Transport;
  uint16_t Port = 0;
  // Connection events come from the engine's threads, which may end after the test: they count into
  // an object that lives as long as the last of them.
  struct TEvents {
    std::mutex Lock;
    std::condition_variable Changed;
    int Connects = 0, Disconnects = 0;
    void Count(int& n) {
      std::lock_guard<std::mutex> g(Lock);
      ++n;
      Changed.notify_all();
    }
  };
  std::shared_ptr<TEvents> Events = std::make_shared<TEvents>();
  int& Connects = Events->Connects;
  int& Disconnects = Events->Disconnects;
};

TEST_F(DSLoopbackTest, ClientModuleCallsEveryKind) {
  State->Picture.assign(200 * 1024, 0);
  for (size_t i = 0; i < State->Picture.size(); ++i) State->Picture[i] = uint8_t(i % 251);
  State->PictureCrc = "A1B2C3D4";
  auto m = Module();
  EXPECT_EQ(m->Port(), Port);
  EXPECT_FALSE(m->Connected());
  TdtmdlServerMethodsClient* c = m->dtmdlServerMethods();
  EXPECT_TRUE(m->Connected());
  EXPECT_EQ(c->GetServerVersion(), 1);
  EXPECT_EQ(c->GetServerName(), "SHOP-PC");
  EXPECT_TRUE(c->ToggleKeypad("open"));
  EXPECT_FALSE(c->ToggleKeypad("closed"));
  c->ExtractDesktopMonitor(true);
  c->KeepAlive();

  std::string crc;
  const TBytes* picture = c->GetJobProgress(kUuid, crc);  // 200 KB: fetched in chunks
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(*picture, State->Picture);
  EXPECT_EQ(crc, "A1B2C3D4");
  picture = c->GetJobProgress(kUuid, crc);
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->empty());
  EXPECT_EQ(crc, "A1B2C3D4");

  // Var and out parameters, negative integers and streams through the generic command.
  auto swap = m->SQLConnection1().PrepareServerMethod("TdtmdlServerMethods.Swap");
  swap->SetText(0, "caf\xC3\xA9 \xD0\x96");
  swap->SetBoolean(1, true);
  swap->Execute();
  EXPECT_EQ(swap->Value(0).AsText(), "yes");
  EXPECT_FALSE(swap->Value(1).AsBoolean());
  EXPECT_EQ(swap->Value(2).AsText(), "caf\xC3\xA9 \xD0\x96");
  auto echo = m->SQLConnection1().PrepareServerMethod("TdtmdlServerMethods.EchoInt");
  for (int32_t v : {0, -1, 255, -2147483647 - 1, 2147483647}) {
    echo->SetInt32(0, v);
    echo->Execute();
    EXPECT_EQ(echo->Value(1).AsInt32(), v);
  }
  auto stream = m->SQLConnection1().PrepareServerMethod("TdtmdlServerMethods.EchoStream");
  stream->SetValue(0, TDSValue::FromStream({0, '"', '}', 0xFF}));
  stream->Execute();
  EXPECT_EQ(stream->Value(1).AsStream(), (TBytes{0, '"', '}', 0xFF}));

  m.reset();  // the commands above outlive their connection harmlessly
  EXPECT_TRUE(WaitFor(Disconnects, 1));
  EXPECT_TRUE(WaitFor(Connects, 1));
}

// A client may bound what it fetches: a longer stream fails once the bound is passed, and the
// connection serves the next call.
TEST_F(DSLoopbackTest, AClientBoundsTheStreamsItFetches) {
  State->Picture.assign(200 * 1024, 7);
  State->PictureCrc = "A1B2C3D4";
  auto m = Module();
  const struct {
    size_t bound;
    bool fetched;
  } cases[] = {{100 * 1024, false}, {200 * 1024, true}, {200 * 1024 - 1, false}};
  for (const auto& c : cases) {
    m->SQLConnection1().SetMaxValueBytes(c.bound);
    std::string crc;
    if (c.fetched) {
      const TBytes* picture = m->dtmdlServerMethods()->GetJobProgress(kUuid, crc);
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(picture->size(), State->Picture.size());
    } else {
      EXPECT_THROW(m->dtmdlServerMethods()->GetJobProgress(kUuid, crc), EDSValueTooLarge) << c.bound;
    }
    EXPECT_EQ(m->dtmdlServerMethods()->GetServerName(), "SHOP-PC");
  }
}

TEST_F(DSLoopbackTest, ErrorKindsReachTheClient) {
  auto m = Module();
  TdtmdlServerMethodsClient* c = m->dtmdlServerMethods();
  try {
    c->RegisterDevice("someone");
    FAIL() << "no error";
  } catch (const TDBXError& e) {
    EXPECT_EQ(e.ClassName(), "TDBXError");
    EXPECT_EQ(e.Message(), "Remote error: Not approved");
  }
  EXPECT_THROW(c->ExecuteCustomCommand("u", "c"), TDBXError);
  std::string crc;
  EXPECT_THROW(c->GetJobProgress("unknown", crc), TDBXError);
  c->RegisterDevice("ok");  // the connection stays usable
  EXPECT_EQ(c->GetServerVersion(), 1);

  // The server goes away: the client sees the connection end.
  Transport->Stop();
  try {
    c->GetServerVersion();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.ClassName() == "EIdConnClosedGracefully" || e.ClassName() == "EIdSocketError") << e.ClassName();
  }
  // Nobody listens: a socket error, and the next use tries again.
  m->CloseConnection();
  try {
    m->dtmdlServerMethods();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.ClassName(), "EIdSocketError");
  }
  Transport->Start(Port, "127.0.0.1");
  EXPECT_EQ(m->dtmdlServerMethods()->GetServerVersion(), 1);
}

TEST_F(DSLoopbackTest, ServerClosingDuringTheHandshakeIsClosedGracefully) {
  asio::io_context io;
  tcp::acceptor acc(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  auto server = std::async(std::launch::async, [&] {
    tcp::socket s = acc.accept();
    char hs[5];
    asio::read(s, asio::buffer(hs));
    s.shutdown(tcp::socket::shutdown_both);
  });
  TClientModule1 m;
  m.SetHost("127.0.0.1");
  m.SetPort(acc.local_endpoint().port());
  try {
    m.dtmdlServerMethods();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.ClassName(), "EIdConnClosedGracefully");
  }
  server.get();
}

TEST_F(DSLoopbackTest, ConnectionsRunCallsAtTheSameTimeWithTheirOwnInstances) {
  auto a = Module();
  auto b = Module();
  a->dtmdlServerMethods();
  b->dtmdlServerMethods();
  auto idA = a->SQLConnection1().PrepareServerMethod("TdtmdlServerMethods.InstanceId");
  auto idB = b->SQLConnection1().PrepareServerMethod("TdtmdlServerMethods.InstanceId");
  idA->Execute();
  idB->Execute();
  idA->Execute();
  idB->Execute();
  EXPECT_NE(idA->Value(0).AsInt32(), idB->Value(0).AsInt32());
  EXPECT_EQ(State->Instances, 2);

  auto block = a->SQLConnection1().PrepareServerMethod("TdtmdlServerMethods.Block");
  auto pending = std::async(std::launch::async, [&] {
    block->Execute();
    return block->Value(0).AsText();
  });
  ASSERT_EQ(State->Entered.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(b->dtmdlServerMethods()->GetServerName(), "SHOP-PC");  // served while A's call waits
  State->Release.set_value();
  ASSERT_EQ(pending.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(pending.get(), "released");
}

TEST_F(DSLoopbackTest, MisbehavingClientsDoNotDisturbOthers) {
  auto good = Module();
  TdtmdlServerMethodsClient* c = good->dtmdlServerMethods();
  const std::string prefix = "\x05\x05\x05\x05\x05"s + R"({"method":"connect","params":[{}]})";

  // A slow client: half a request, then the rest later; it is answered.
  TRawClient slow(Port);
  slow.Send(prefix + R"({"method":"prepare","params":[-1,false,"DataSnap.Serv)");
  EXPECT_EQ(c->GetServerVersion(), 1);
  slow.Send(R"(erMethod","TdtmdlServerMethods.KeepAlive"]})");
  EXPECT_EQ(slow.Read(5 + 27), "\x06\0\0\0\0"s + R"({"result":[0,"DataSnap",2]})");
  const std::string prepared = R"({"result":[{"handle":[0]},{"fields":[0,false]}]})";
  EXPECT_EQ(slow.Read(prepared.size()), prepared);

  struct TCase {
    const char* Name;
    std::string Bytes;
    bool ErrorReply;
  } cases[] = {
      {"garbage", "\x05\x05\x05\x05\x05GARBAGE"s, true},
      {"http", "GET / HTTP/1.1\r\n\r\n", true},
      {"huge declared length", prefix + R"({"method":"execute","params":[{"data":[2147483647000,)", true},
      {"disconnect request", prefix + R"({"method":"disconnect","params":[0]})", false},
  };
  for (const auto& k : cases) {
    TRawClient bad(Port);
    bad.Send(k.Bytes);
    bad.Socket.shutdown(tcp::socket::shutdown_send);
    std::string reply = bad.ReadUntilClosed();
    EXPECT_EQ(reply.find(R"({"error":{"name":"TDBXError","code":2,)") != std::string::npos, k.ErrorReply)
        << k.Name << ": " << reply;
    EXPECT_EQ(c->GetServerName(), "SHOP-PC") << k.Name;
  }
  // Abrupt disconnects in the middle of a request and of a data block.
  for (std::string part :
       {prefix + R"({"method":"exec)", prefix + R"({"method":"execute","params":[{"data":[100,abc)"}) {
    {
      TRawClient gone(Port);
      gone.Send(part);
    }
    EXPECT_EQ(c->GetServerVersion(), 1);
  }
}

TEST_F(DSLoopbackTest, ModuleLifecycle) {
  { TClientModule1 unused; }  // released without use: no connection
  auto shared = Module();
  EXPECT_EQ(shared->dtmdlServerMethods()->GetServerVersion(), 1);
  EXPECT_TRUE(WaitFor(Connects, 1));
  TClientModule1::Recreate(shared);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->Host(), "");
  EXPECT_EQ(shared->Port(), 9120);
  EXPECT_FALSE(shared->Connected());
  EXPECT_TRUE(WaitFor(Disconnects, 1));
  shared->SetHost("127.0.0.1");  // re-pointed before use
  shared->SetPort(Port);
  EXPECT_EQ(shared->dtmdlServerMethods()->GetServerName(), "SHOP-PC");
  EXPECT_TRUE(WaitFor(Connects, 2));
}

TEST_F(DSLoopbackTest, StopDoesNotWaitForACallInProgress) {
  auto a = Module();
  a->dtmdlServerMethods();
  auto block = a->SQLConnection1().PrepareServerMethod("TdtmdlServerMethods.Block");
  auto pending = std::async(std::launch::async, [&] {
    try {
      block->Execute();
      return std::string("answered");
    } catch (const Exception& e) {
      return e.ClassName();
    }
  });
  ASSERT_EQ(State->Entered.get_future().wait_for(kPatience), std::future_status::ready);
  Transport->Stop();  // returns while the call still waits (an approval prompt would need this thread)
  EXPECT_FALSE(Transport->Active());
  {
    std::lock_guard<std::mutex> g(Events->Lock);
    EXPECT_EQ(Disconnects, 0);
  }
  State->Release.set_value();
  ASSERT_EQ(pending.wait_for(kPatience), std::future_status::ready);
  pending.get();                         // the call in progress may still get its answer; then the connection is ended
  EXPECT_TRUE(WaitFor(Disconnects, 1));  // reported once the call has finished
  EXPECT_THROW(a->dtmdlServerMethods()->GetServerVersion(), Exception);
}

// A server that accepts connections and never answers (its process stopped: the system still
// accepts): the client's waits end with the answer time-out, the connection is dropped, and the
// next use opens a new one.
TEST_F(DSLoopbackTest, AnswerTimeoutsEndWaitsForAServerThatNeverAnswers) {
  asio::io_context io;
  tcp::acceptor silent(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));  // listens, never reads
  auto waited = [](const std::function<void()>& call, int& waitedMs) {
    const auto start = std::chrono::steady_clock::now();
    try {
      call();
      ADD_FAILURE() << "answered";
    } catch (const EIdReadTimeout& e) {
      waitedMs = e.WaitedMs();
    }
    return std::chrono::steady_clock::now() - start;
  };

  TClientModule1 m;
  m.SetHost("127.0.0.1");
  m.SetPort(silent.local_endpoint().port());
  m.SetAnswerTimeouts(300, 60000);
  int waitedMs = 0;
  auto took = waited([&] { m.dtmdlServerMethods(); }, waitedMs);
  EXPECT_EQ(waitedMs, 300) << "opening waits as long as its own time-out";
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, kPatience);
  EXPECT_FALSE(m.Connected());

  // An open connection whose call is not answered (the server is stuck in it).
  auto a = Module();
  a->SetAnswerTimeouts(60000, 300);
  a->dtmdlServerMethods();
  auto block = a->SQLConnection1().PrepareServerMethod("TdtmdlServerMethods.Block");
  took = waited([&] { block->Execute(); }, waitedMs);
  EXPECT_EQ(waitedMs, 300);
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_FALSE(a->Connected()) << "the connection is dropped";
  State->Release.set_value();
  a->CloseConnection();
  EXPECT_EQ(a->dtmdlServerMethods()->GetServerVersion(), 1) << "the next use opens a new connection";
}

class DSLoopbackLimitsTest : public DSLoopbackTest {
 protected:
  void SetUp() override {
    Limits.StallTimeoutMs = 200;
    Limits.MaxConnections = 2;
    StartServer();
  }
};

TEST_F(DSLoopbackLimitsTest, StalledAndExcessConnectionsAreClosed) {
  auto good = Module();
  EXPECT_EQ(good->dtmdlServerMethods()->GetServerVersion(), 1);
  {
    TRawClient stalled(Port);  // sends half a request and stops: dropped after the stall time
    stalled.Send("\x05\x05\x05\x05\x05{\"method\":"s);
    EXPECT_EQ(stalled.ReadUntilClosed(), "\x06\0\0\0\0"s);
  }
  {
    TRawClient silent(Port);  // never says anything
    EXPECT_EQ(silent.ReadUntilClosed(), "");
  }
  // The server may still be releasing the silent connection's slot: the second client tries again
  // until its handshake is answered.
  std::unique_ptr<TRawClient> second;
  for (int attempt = 0; attempt < 200 && !second; ++attempt) {
    auto c = std::make_unique<TRawClient>(Port);
    try {
      c->Send("\x05\x05\x05\x05\x05"s);
      if (c->Read(5) == "\x06\0\0\0\0"s) second = std::move(c);
    } catch (const std::exception&) {}
    if (!second) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(second) << "no slot freed for a second client";
  TRawClient third(Port);  // over the limit of two
  EXPECT_EQ(third.ReadUntilClosed(), "");
  EXPECT_EQ(good->dtmdlServerMethods()->GetServerName(), "SHOP-PC");
}

}  // namespace
}  // namespace vantrel
