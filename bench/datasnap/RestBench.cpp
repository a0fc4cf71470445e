// REST calls per second with 50 keep-alive connections (wrk) against our HTTP service, next to
// nginx answering 304 Not Modified for a file of the same size as our reply, both measured in this
// run on loopback. Prints the ratio; it is not a test. Needs wrk and nginx (scripts/install-deps.sh).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <asio.hpp>

#include "core/datasnap/DSServer.h"
#include "core/datasnap/ServerMethodsContract.h"

using namespace vantrel;
namespace fs = std::filesystem;

namespace {

std::string Run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

double RequestsPerSecond(const std::string& wrkOutput) {
  size_t p = wrkOutput.find("Requests/sec:");
  return p == std::string::npos ? 0 : std::stod(wrkOutput.substr(p + 13));
}

uint16_t FreePort() {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

std::string Wrk(uint16_t port, const std::string& path, const std::string& header) {
  return Run("wrk -t2 -c50 -d5s -H '" + header + "' http://127.0.0.1:" + std::to_string(port) + path + " 2>&1");
}

}  // namespace

int main() {
  if (Run("command -v wrk").empty() || Run("command -v nginx").empty()) {
    std::printf("wrk or nginx not installed (scripts/install-deps.sh): skipped\n");
    return 0;
  }
  auto table = std::make_shared<TDSMethodTable>(kServerMethodsClassName, ServerMethodsContract());
  table->Bind("GetServerVersion", [](TDSMethodInstance*, TDSParams& p) { p.SetResult(TDSValue::FromInt32(1)); });
  TDSServer server(table);
  server.SetBindAddress("127.0.0.1");
  server.SetTcpPort(0);
  server.SetHttpPort(0);
  server.Start();
  const std::string path = "/datasnap/rest/TdtmdlServerMethods/GetServerVersion";
  // One session for every request, as a client that keeps its dssession does.
  std::string session = "Pragma: dssession=1.1.1";
  {
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.ActiveHttpPort()));
    asio::write(s, asio::buffer("GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    std::string reply;
    asio::error_code ec;
    asio::read(s, asio::dynamic_buffer(reply), ec);
    size_t p = reply.find("dssession=");
    if (p != std::string::npos) session = "Pragma: " + reply.substr(p, reply.find(',', p) - p);
  }
  const double ours = RequestsPerSecond(Wrk(server.ActiveHttpPort(), path, session));
  server.Stop();

  // nginx: a 14-byte file (the size of {"result":[1]}) with a fixed date, asked with that date.
  fs::path dir = fs::temp_directory_path() / ("vantrel-nginx-" + std::to_string(getpid()));
  fs::create_directories(dir / "logs");
  { std::ofstream(dir / "v.json") << R"({"result":[1]})"; }
  fs::last_write_time(dir / "v.json", fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
  const uint16_t port = FreePort();
  {
    std::ofstream conf(dir / "nginx.conf");
    conf << "daemon off; worker_processes 1; pid " << (dir / "nginx.pid").string() << "; error_log stderr;\n"
         << "events { worker_connections 256; }\n"
         << "http { access_log off; server { listen 127.0.0.1:" << port << "; root " << dir.string() << "; } }\n";
  }
  pid_t nginx = fork();
  if (nginx == 0) {
    execlp("nginx", "nginx", "-p", dir.c_str(), "-c", (dir / "nginx.conf").c_str(), (char*)nullptr);
    _exit(127);
  }
  std::string lastModified;
  for (int i = 0; i < 100 && lastModified.empty(); ++i) {  // until nginx answers
    std::string curl;
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    asio::error_code ec;
    s.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nginx is still starting
      continue;
    }
    asio::write(s, asio::buffer(std::string("HEAD /v.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")), ec);
    asio::read(s, asio::dynamic_buffer(curl), ec);
    size_t p = curl.find("Last-Modified: ");
    if (p != std::string::npos) lastModified = curl.substr(p, curl.find('\r', p) - p);
  }
  if (lastModified.empty()) {
    kill(nginx, SIGTERM);
    waitpid(nginx, nullptr, 0);
    std::printf("nginx did not start: skipped\n");
    return 1;
  }
  const std::string ifModified = "If-Modified-Since: " + lastModified.substr(15);
  const double baseline = RequestsPerSecond(Wrk(port, "/v.json", ifModified));
  kill(nginx, SIGTERM);
  waitpid(nginx, nullptr, 0);
  fs::remove_all(dir);

  std::printf("REST calls/s, 50 keep-alive connections: %.0f\n", ours);
  std::printf("nginx 304/s, same size, same load:       %.0f\n", baseline);
  std::printf("ratio REST / nginx:                      %.2f\n", baseline > 0 ? ours / baseline : 0.0);
  return 0;
}
