#include "core/datasnap/DSTCPServerTransport.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include <asio.hpp>

#include "core/base/Exceptions.h"
#include "core/datasnap/DSTcpSession.h"

namespace vantrel {

namespace {
using asio::ip::tcp;

// Completion bookkeeping shared by the transport and its (possibly detached) workers.
struct TWorkers {
  std::mutex Lock;
  std::condition_variable Changed;
};

std::atomic<uint64_t> gNextConnectionId{1};

struct TConnection : std::enable_shared_from_this<TConnection> {
  TConnection(std::shared_ptr<const TDSEngine> engine, std::shared_ptr<TWorkers> workers)
      : Engine(std::move(engine)), Workers(std::move(workers)) {}

  std::shared_ptr<const TDSEngine> Engine;
  std::shared_ptr<TWorkers> Workers;
  asio::io_context Io;
  tcp::socket Socket{Io};
  asio::steady_timer Stall{Io};
  std::unique_ptr<TDSTcpSession> Session;
  std::array<uint8_t, 64 * 1024> Buffer;
  std::string Out;
  bool StallArmed = false;
  std::thread Thread;
  bool Busy = false;  // inside a request (guarded by Workers->Lock)
  bool Done = false;  // the worker has ended (guarded by Workers->Lock)

  void Run() {
    auto self = shared_from_this();
    Thread = std::thread([self] {
      self->ArmStall();
      self->Read();
      self->Io.run();
      self->Session->End();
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

  void ArmStall() {
    if (StallArmed) return;
    StallArmed = true;
    Stall.expires_after(std::chrono::milliseconds(Engine->Limits.StallTimeoutMs));
    Stall.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (!ec) self->Close();
    });
  }

  void DisarmStall() {
    if (!StallArmed) return;
    StallArmed = false;
    Stall.cancel();
  }

  void Close() {
    asio::error_code ec;
    Socket.shutdown(tcp::socket::shutdown_both, ec);
    Socket.close(ec);
    Stall.cancel();
  }

  void Read() {
    Socket.async_read_some(asio::buffer(Buffer), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
      if (ec) return self->Close();
      self->SetBusy(true);
      bool keep = self->Session->Receive(self->Buffer.data(), n, self->Out);
      self->SetBusy(false);
      if (self->Session->InMessage()) self->ArmStall();
      else self->DisarmStall();
      if (self->Out.empty()) {
        if (keep) self->Read();
        else self->Close();
        return;
      }
      asio::async_write(self->Socket, asio::buffer(self->Out), [self, keep](const asio::error_code& wec, size_t) {
        self->Out.clear();
        if (wec || !keep) return self->Close();
        self->Read();
      });
    });
  }
};
}  // namespace

struct TDSTCPServerTransport::TImpl {
  std::shared_ptr<const TDSEngine> Engine;
  std::shared_ptr<TWorkers> Workers = std::make_shared<TWorkers>();
  asio::io_context Io;
  std::unique_ptr<tcp::acceptor> Acceptor;
  std::thread Thread;
  std::list<std::shared_ptr<TConnection>> Connections;  // guarded by Workers->Lock
  uint16_t Port = 0;
  bool Active = false;

  void Accept() {
    auto conn = std::make_shared<TConnection>(Engine, Workers);
    Acceptor->async_accept(conn->Io, [this, conn](const asio::error_code& ec, tcp::socket s) {
      if (ec == asio::error::operation_aborted || !Acceptor->is_open()) return;
      if (!ec) Admit(conn, std::move(s));
      Accept();
    });
  }

  void Admit(const std::shared_ptr<TConnection>& conn, tcp::socket s) {
    std::lock_guard<std::mutex> g(Workers->Lock);
    for (auto it = Connections.begin(); it != Connections.end();) {
      if ((*it)->Done) {
        (*it)->Thread.join();
        it = Connections.erase(it);
      } else {
        ++it;
      }
    }
    asio::error_code ec;
    if (Connections.size() >= Engine->Limits.MaxConnections) {
      s.close(ec);
      return;
    }
    s.set_option(tcp::no_delay(true), ec);
    TDSConnectionEvent info;
    info.ConnectionId = gNextConnectionId++;
    info.Protocol = "tcp/ip";
    auto ep = s.remote_endpoint(ec);
    if (!ec) info.PeerAddress = ep.address().to_string() + ":" + std::to_string(ep.port());
    conn->Socket = std::move(s);
    conn->Session = std::make_unique<TDSTcpSession>(Engine, info);
    Connections.push_back(conn);
    conn->Run();
  }
};

TDSTCPServerTransport::TDSTCPServerTransport(std::shared_ptr<const TDSEngine> engine) : FImpl(new TImpl) {
  FImpl->Engine = std::move(engine);
}

TDSTCPServerTransport::~TDSTCPServerTransport() { Stop(); }

void TDSTCPServerTransport::Start(uint16_t port, const std::string& bindAddress) {
  if (FImpl->Active) return;
  try {
    auto addr = bindAddress.empty() ? asio::ip::address(asio::ip::address_v4::any())
                                    : asio::ip::make_address(bindAddress);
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
  } catch (const std::system_error& e) {
    throw Exception(e.code().message());
  }
  FImpl->Io.restart();
  FImpl->Accept();
  FImpl->Active = true;
  FImpl->Thread = std::thread([impl = FImpl.get()] { impl->Io.run(); });
}

void TDSTCPServerTransport::Stop() {
  if (!FImpl->Active) return;
  FImpl->Active = false;
  asio::post(FImpl->Io, [impl = FImpl.get()] {
    asio::error_code ec;
    impl->Acceptor->close(ec);
  });
  FImpl->Thread.join();
  FImpl->Acceptor.reset();

  std::unique_lock<std::mutex> lock(FImpl->Workers->Lock);
  for (auto& c : FImpl->Connections)
    if (!c->Done) asio::post(c->Io, [c] { c->Close(); });
  for (auto& c : FImpl->Connections) {
    FImpl->Workers->Changed.wait(lock, [&] { return c->Done || c->Busy; });
    if (c->Done) c->Thread.join();
    else c->Thread.detach();  // finishes its call, then ends by itself
  }
  FImpl->Connections.clear();
}

bool TDSTCPServerTransport::Active() const { return FImpl->Active; }

uint16_t TDSTCPServerTransport::LocalPort() const { return FImpl->Active ? FImpl->Port : 0; }

size_t TDSTCPServerTransport::ConnectionCount() const {
  std::lock_guard<std::mutex> g(FImpl->Workers->Lock);
  size_t n = 0;
  for (auto& c : FImpl->Connections) n += c->Done ? 0 : 1;
  return n;
}

}  // namespace vantrel
