// Round trip of a small remote call over TCP on loopback (our client, our server, one prepared
// command) against a raw TCP echo of a message of the same size, both measured in this run.
// Prints the ratio; it is not a test. Loopback only.
#include <chrono>
#include <cstdio>
#include <thread>

#include <asio.hpp>

#include "core/datasnap/DSServer.h"
#include "core/methods/ServerConnectionDM.h"
#include "core/methods/ServerMethodsContract.h"

using namespace vantrel;
using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

namespace {

template <typename F>
double BestUsPerRun(int runs, F&& f) {
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i) f();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / runs;
    if (us < best) best = us;
  }
  return best;
}

// Echoes what one client sends until it closes.
struct TEchoServer {
  asio::io_context Io;
  tcp::acceptor Acceptor{Io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::thread Thread{[this] {
    tcp::socket s = Acceptor.accept();
    s.set_option(tcp::no_delay(true));
    char buf[4096];
    asio::error_code ec;
    for (;;) {
      size_t n = s.read_some(asio::buffer(buf), ec);
      if (ec) return;
      asio::write(s, asio::buffer(buf, n), ec);
    }
  }};
  ~TEchoServer() { Thread.join(); }
};

}  // namespace

int main() {
  const int runs = 2000;
  auto table = std::make_shared<TDSMethodTable>(kServerMethodsClassName, ServerMethodsContract());
  table->Bind("GetServerVersion", [](TDSMethodInstance*, TDSParams& p) { p.SetResult(TDSValue::FromInt32(1)); });
  TDSServer server(table);
  server.SetBindAddress("127.0.0.1");
  server.SetTcpPort(0);
  server.SetHttpPort(-1);
  server.Start();
  TClientModule1 module;
  module.SetHost("127.0.0.1");
  module.SetPort(server.ActiveTcpPort());
  TdtmdlServerMethodsClient* client = module.dtmdlServerMethods();
  client->GetServerVersion();  // prepares the command
  const double call = BestUsPerRun(runs, [&] { client->GetServerVersion(); });

  // The same bytes as the call's request, echoed back.
  const std::string request = R"({"method":"execute","params":[{"handle":[1]}]})";
  TEchoServer echo;
  asio::io_context io;
  tcp::socket s(io);
  s.connect(echo.Acceptor.local_endpoint());
  s.set_option(tcp::no_delay(true));
  std::string reply(request.size(), '\0');
  const double raw = BestUsPerRun(runs, [&] {
    asio::write(s, asio::buffer(request));
    asio::read(s, asio::buffer(reply));
  });
  s.close();

  std::printf("remote call round trip (TCP): %.1f us\n", call);
  std::printf("raw TCP echo round trip:      %.1f us\n", raw);
  std::printf("ratio call / echo:            %.2f\n", call / raw);
  return 0;
}
