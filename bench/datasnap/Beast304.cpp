// The baseline of the REST benchmark under Wine: a minimal asynchronous HTTP/1.1 server on
// Boost.Beast, one thread per core, answering every request with 304 Not Modified (what a web
// server answers a conditional GET for an unchanged file). Built with the same toolchain as the
// server. Prints "ready <port>", stops when its standard input ends.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>  // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange without it
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {
struct TSession : std::enable_shared_from_this<TSession> {
  explicit TSession(tcp::socket s) : Stream(std::move(s)) {}
  beast::tcp_stream Stream;
  beast::flat_buffer Buffer;
  http::request<http::empty_body> Request;
  http::response<http::empty_body> Response;

  void Read() {
    Request = {};
    http::async_read(Stream, Buffer, Request, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return;
      self->Response = {};
      self->Response.version(self->Request.version());
      self->Response.result(http::status::not_modified);
      self->Response.set(http::field::etag, "\"5e1-1581b\"");
      self->Response.keep_alive(self->Request.keep_alive());
      http::async_write(self->Stream, self->Response, [self](beast::error_code wec, size_t) {
        if (!wec && self->Response.keep_alive()) self->Read();
      });
    });
  }
};

void Accept(tcp::acceptor& a, net::io_context& io) {
  a.async_accept(net::make_strand(io), [&a, &io](beast::error_code ec, tcp::socket s) {
    if (!ec) {
      s.set_option(tcp::no_delay(true), ec);
      std::make_shared<TSession>(std::move(s))->Read();
    }
    Accept(a, io);
  });
}
}  // namespace

int main() {
  net::io_context io;
  tcp::acceptor acceptor(io, {net::ip::make_address("127.0.0.1"), 0});
  Accept(acceptor, io);
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
    threads.emplace_back([&] { io.run(); });
  std::printf("ready %u\n", unsigned(acceptor.local_endpoint().port()));
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {}
  io.stop();
  for (auto& t : threads) t.join();
  return 0;
}
