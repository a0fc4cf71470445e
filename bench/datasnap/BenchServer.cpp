// The remote-method server alone, for the benchmarks that measure it from outside (its memory,
// threads and throughput), natively and as a Windows program under Wine. Serves GetJobProgress
// (a picture of the usual size, checksum A1B2C3D4, any device), GetServerVersion and KeepAlive.
//
//   bench_datasnap_server [BIND_ADDRESS=127.0.0.1 [IO_THREADS]]
// Prints "ready <tcp port> <http port>", then "disconnected" for each connection that ends;
// stops when its standard input ends.
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "core/datasnap/DSServer.h"
#include "core/methods/ServerMethodsContract.h"

using namespace vantrel;

int main(int argc, char** argv) {
  static std::mutex outLock;
  auto say = [](const std::string& line) {
    std::lock_guard<std::mutex> g(outLock);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  };
  TBytes picture(54 + 392 * 75 * 3, 0x40);
  picture[0] = 'B';
  picture[1] = 'M';
  const std::string crc = "A1B2C3D4";
  auto table = std::make_shared<TDSMethodTable>(kServerMethodsClassName, ServerMethodsContract());
  table->Bind("GetServerVersion", [](TDSMethodInstance*, TDSParams& p) { p.SetResult(TDSValue::FromInt32(1)); });
  table->Bind("KeepAlive", [](TDSMethodInstance*, TDSParams&) {});
  table->Bind("GetJobProgress", [&](TDSMethodInstance*, TDSParams& p) {
    if (p.Text(1) == crc) {
      p.SetResult(TDSValue::FromStream({}));
      return;
    }
    p.SetText(1, crc);
    p.SetResult(TDSValue::FromStream(picture));
  });
  TDSServer server(table);
  server.SetBindAddress(argc > 1 ? argv[1] : "127.0.0.1");
  if (argc > 2) server.Limits().IoThreads = std::stoi(argv[2]);
  server.SetTcpPort(0);
  server.SetHttpPort(0);
  server.SetOnDisconnect([&](const TDSConnectionEvent&) { say("disconnected"); });
  server.Start();
  say("ready " + std::to_string(server.ActiveTcpPort()) + " " + std::to_string(server.ActiveHttpPort()));
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "threads") say("threads " + std::to_string(server.ThreadCount()));
  }
  server.Stop();
  return 0;
}
