#include "core/datasnap/DSHTTPService.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>  // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/base/Exceptions.h"
#include "core/datasnap/DSRestDispatcher.h"

namespace vantrel {

namespace {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

struct TWorkers {
  std::mutex Lock;
  std::condition_variable Changed;
};

struct THttpConnection : std::enable_shared_from_this<THttpConnection> {
  THttpConnection(std::shared_ptr<const TDSEngine> engine, std::shared_ptr<TDSRestDispatcher> rest,
                  std::shared_ptr<TWorkers> workers)
      : Engine(std::move(engine)), Rest(std::move(rest)), Workers(std::move(workers)) {}

  std::shared_ptr<const TDSEngine> Engine;
  std::shared_ptr<TDSRestDispatcher> Rest;
  std::shared_ptr<TWorkers> Workers;
  net::io_context Io;
  beast::tcp_stream Stream{Io};
  beast::flat_buffer Buffer;
  std::optional<http::request_parser<http::string_body>> Parser;
  http::response<http::string_body> Response;
  std::string Peer;
  std::thread Thread;
  bool Busy = false;  // guarded by Workers->Lock
  bool Done = false;  // guarded by Workers->Lock

  std::chrono::milliseconds Idle() const { return std::chrono::milliseconds(Engine->Limits.HttpIdleTimeoutMs); }

  void Run() {
    auto self = shared_from_this();
    Thread = std::thread([self] {
      self->Read();
      self->Io.run();
      self->Rest.reset();
      std::lock_guard<std::mutex> g(self->Workers->Lock);
      self->Done = true;
      self->Workers->Changed.notify_all();
    });
  }

  void SetBusy(bool b) {
    std::lock_guard<std::mutex> g(Workers->Lock);
    Busy = b;
    Workers->Changed.notify_all();
  }

  void Close() {
    beast::error_code ec;
    Stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    Stream.close();
  }

  void Read() {
    Parser.emplace();
    Parser->body_limit(Engine->Limits.MaxMessageBytes);
    Parser->header_limit(64 * 1024);
    Stream.expires_after(Idle());
    http::async_read(Stream, Buffer, *Parser, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Close();
      self->Stream.expires_never();
      self->Serve();
    });
  }

  void Serve() {
    auto& req = Parser->get();
    TDSHttpRequest r;
    r.Verb = std::string(req.method_string());
    r.Target = std::string(req.target());
    r.Body = std::move(req.body());
    if (auto it = req.find(http::field::pragma); it != req.end()) r.Pragma = std::string(it->value());
    r.PeerAddress = Peer;
    SetBusy(true);
    TDSHttpResponse res = Rest->Handle(r);
    SetBusy(false);
    bool keep = req.keep_alive();
    Response = {};
    Response.version(req.version());
    Response.result(unsigned(res.Status));
    if (!res.Reason.empty()) Response.reason(res.Reason);
    if (!res.Pragma.empty()) Response.set(http::field::pragma, res.Pragma);
    Response.body() = std::move(res.Body);
    Response.keep_alive(keep);
    Response.prepare_payload();
    Stream.expires_after(Idle());
    http::async_write(Stream, Response, [self = shared_from_this(), keep](beast::error_code ec, size_t) {
      if (ec || !keep) return self->Close();
      self->Read();
    });
  }
};
}  // namespace

struct TDSHTTPService::TImpl {
  std::shared_ptr<const TDSEngine> Engine;
  std::shared_ptr<TDSRestDispatcher> Rest;
  std::shared_ptr<TWorkers> Workers = std::make_shared<TWorkers>();
  net::io_context Io;
  std::unique_ptr<tcp::acceptor> Acceptor;
  std::thread Thread;
  std::list<std::shared_ptr<THttpConnection>> Connections;  // guarded by Workers->Lock
  uint16_t Port = 0;
  bool Active = false;

  void Accept() {
    auto conn = std::make_shared<THttpConnection>(Engine, Rest, Workers);
    Acceptor->async_accept(conn->Io, [this, conn](beast::error_code ec, tcp::socket s) {
      if (ec == net::error::operation_aborted || !Acceptor->is_open()) return;
      if (!ec) Admit(conn, std::move(s));
      Accept();
    });
  }

  void Admit(const std::shared_ptr<THttpConnection>& conn, tcp::socket s) {
    std::lock_guard<std::mutex> g(Workers->Lock);
    for (auto it = Connections.begin(); it != Connections.end();) {
      if ((*it)->Done) {
        (*it)->Thread.join();
        it = Connections.erase(it);
      } else {
        ++it;
      }
    }
    beast::error_code ec;
    if (Connections.size() >= Engine->Limits.MaxConnections) {
      s.close(ec);
      return;
    }
    s.set_option(tcp::no_delay(true), ec);
    auto ep = s.remote_endpoint(ec);
    if (!ec) conn->Peer = ep.address().to_string() + ":" + std::to_string(ep.port());
    conn->Stream.socket() = std::move(s);
    Connections.push_back(conn);
    conn->Run();
  }
};

TDSHTTPService::TDSHTTPService(std::shared_ptr<const TDSEngine> engine) : FImpl(new TImpl) {
  FImpl->Engine = std::move(engine);
}

TDSHTTPService::~TDSHTTPService() { Stop(); }

void TDSHTTPService::Start(uint16_t port, const std::string& bindAddress) {
  if (FImpl->Active) return;
  try {
    auto addr = bindAddress.empty() ? net::ip::address(net::ip::address_v4::any()) : net::ip::make_address(bindAddress);
    tcp::endpoint ep(addr, port);
    auto acc = std::make_unique<tcp::acceptor>(FImpl->Io);
    acc->open(ep.protocol());
#ifndef _WIN32
    acc->set_option(tcp::acceptor::reuse_address(true));
#endif
    acc->bind(ep);
    acc->listen();
    FImpl->Port = acc->local_endpoint().port();
    FImpl->Acceptor = std::move(acc);
  } catch (const boost::system::system_error& e) {
    throw Exception(e.code().message());
  }
  FImpl->Rest = std::make_shared<TDSRestDispatcher>(FImpl->Engine);
  FImpl->Io.restart();
  FImpl->Accept();
  FImpl->Active = true;
  FImpl->Thread = std::thread([impl = FImpl.get()] { impl->Io.run(); });
}

void TDSHTTPService::Stop() {
  if (!FImpl->Active) return;
  FImpl->Active = false;
  net::post(FImpl->Io, [impl = FImpl.get()] {
    beast::error_code ec;
    impl->Acceptor->close(ec);
  });
  FImpl->Thread.join();
  FImpl->Acceptor.reset();
  {
    std::unique_lock<std::mutex> lock(FImpl->Workers->Lock);
    for (auto& c : FImpl->Connections)
      if (!c->Done) net::post(c->Io, [c] { c->Close(); });
    for (auto& c : FImpl->Connections) {
      FImpl->Workers->Changed.wait(lock, [&] { return c->Done || c->Busy; });
      if (c->Done) c->Thread.join();
      else c->Thread.detach();  // finishes its call, then ends by itself
    }
    FImpl->Connections.clear();
  }
  FImpl->Rest.reset();  // the sessions end with the last connection that uses them
}

bool TDSHTTPService::Active() const { return FImpl->Active; }

uint16_t TDSHTTPService::LocalPort() const { return FImpl->Active ? FImpl->Port : 0; }

}  // namespace vantrel
