#include "core/datasnap/DSHTTPService.h"

#include <algorithm>
#include <optional>
#include <utility>  // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange without it

#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "core/datasnap/DSConnections.h"
#include "core/datasnap/DSHttpExtension.h"
#include "core/datasnap/DSHttpHead.h"
#include "core/datasnap/DSHttpUpgrade.h"
#include "core/datasnap/DSRestDispatcher.h"

namespace vantrel {

namespace {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

class THttpLink : public TDSLink {
 public:
  THttpLink(TSocket socket, std::shared_ptr<const TDSEngine> engine, std::shared_ptr<TDSRestDispatcher> rest,
            std::shared_ptr<IDSHttpExtension> extension)
      : TDSLink(std::move(socket)),
        FEngine(std::move(engine)),
        FRest(std::move(rest)),
        FExtension(std::move(extension)),
        FHeld(FEngine->Budget, DSPeerHost(PeerAddress())) {}

  void Start() override {
    Guarded([&] { NextRequest(); });
  }
  void Ended() override {
    FRest.reset();
    FHeld.Set(0);
  }
  // A connection whose call waits for its answer is never closed to make room.
  bool Pinned() const override { return FWaits.load() || (FTakenOver && FTakenOver->load()); }

 private:
  enum class TPhase { Idle, Header, Body };

  std::shared_ptr<THttpLink> Self() { return std::static_pointer_cast<THttpLink>(shared_from_this()); }

  // Memory that runs out in this connection's work ends this connection only.
  template <class F>
  void Guarded(F f) {
    try {
      f();
    } catch (const std::bad_alloc&) {
      FEngine->Budget.Count(TDSBudgetEvent::AllocationFailed);
      Close(TDSEndReason::ServerClosed);
    }
  }

  // What the connection holds for its client: its read buffer, the body it will read, the reply.
  bool Hold(size_t more) { return FHeld.Set(FBuffer.capacity() + more); }

  void NextRequest() {
    FParser.emplace();
    DSBoundHttpParser(*FParser, Limits());
    FPhase = TPhase::Idle;
    SetDeadline(Limits().HttpIdleTimeoutMs);
    Parse();
  }

  // Parses what has arrived; serves a complete request, else reads more.
  void Parse() {
    while (FBuffer.size() > 0) {
      if (FPhase == TPhase::Idle) {
        FPhase = TPhase::Header;
        SetDeadline(Limits().HeaderTimeoutMs);  // the headers, from the request's first byte
      }
      beast::error_code ec;
      size_t used = FParser->put(FBuffer.data(), ec);
      FBuffer.consume(used);
      if (ec == http::error::need_more) break;
      if (ec == http::error::header_limit) return Refuse(431, "Request Header Fields Too Large");
      if (ec == http::error::body_limit) return Refuse(413, "Payload Too Large");
      if (ec) return Close(TDSEndReason::BadRequest);  // not HTTP
      if (FPhase == TPhase::Header && FParser->is_header_done()) {
        const int refusal = DSHttpHeadRefusal(FParser->get(), Limits());
        if (refusal == 414) return Refuse(414, "URI Too Long");
        if (refusal) return Refuse(431, "Request Header Fields Too Large");
        FBodyBytes = FParser->content_length() ? size_t(*FParser->content_length()) : Limits().MaxHttpBodyBytes;
        if (!Hold(FBodyBytes)) return Refuse(503, "Service Unavailable");
        FPhase = TPhase::Body;
        SetDeadline(Limits().StallTimeoutMs);
      }
      if (FParser->is_done()) return Serve();
      if (used == 0) break;
    }
    Read();
  }

  void Read() {
    net::mutable_buffer space;
    try {
      space = FBuffer.prepare(std::clamp<size_t>(FBuffer.capacity() - FBuffer.size(), 1024, 64 * 1024));
    } catch (const std::exception&) {
      return Close(TDSEndReason::BadRequest);
    }
    if (!Hold(FBodyBytes)) return Close(TDSEndReason::ServerClosed);
    Socket().async_read_some(space, [self = Self()](const boost::system::error_code& ec, size_t n) {
      if (ec || self->Closed()) return self->Close(ReasonOf(ec));
      self->FBuffer.commit(n);
      self->Guarded([&] { self->Parse(); });
    });
  }

  void Serve() {
    SetDeadline(0);
    auto& req = FParser->get();
    TDSHttpRequest r;
    r.Verb = std::string(req.method_string());
    r.Target = std::string(req.target());
    r.Body = std::move(req.body());
    if (auto it = req.find(http::field::pragma); it != req.end()) r.Pragma = std::string(it->value());
    r.PeerAddress = PeerAddress();
    if (auto it = req.find(http::field::user_agent); it != req.end())
      r.UserAgent = {it->value().data(), it->value().size()};
    r.ConnectionSession = &FSession;
    if (std::string refusal = SiteRefusal(req); !refusal.empty())
      return Answer(req, TDSHttpResponse{403, {}, "{\"error\":\"" + refusal + "\"}", {}, {}, {}, {}});
    // A browser asks with OPTIONS before a request it may not send on its own; nothing runs, and no
    // CORS header allows another site anything.
    if (req.method() == http::verb::options)
      return Answer(req,
                    TDSHttpResponse{204, {}, {}, {}, {{"Allow", "GET, HEAD, POST, PUT, DELETE, OPTIONS"}}, {}, {}});
    // Outside /datasnap/: the extension's pages, and its WebSocket, which takes the connection over.
    // Only those read further headers, so only they get a copy of them.
    const bool other = FExtension && r.Target.rfind("/datasnap/", 0) != 0;
    if (other)
      for (const auto& f : req) {
        std::string name(f.name_string());
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        r.Headers.emplace_back(std::move(name), std::string(f.value()));
      }
    if (other && beast::websocket::is_upgrade(req) && FExtension->WantsUpgrade(r)) return TakeOver();
    TDSHttpResponse res;
    {
      TCallScope call(*this);
      if (!call.Entered()) return Close(TDSEndReason::ServerClosed);  // closed meanwhile: a no-op
      std::optional<TDSHttpResponse> page;
      if (other) page = FExtension->Serve(r);
      res = page ? std::move(*page) : FRest->Handle(r);
    }
    Respond(std::move(res));
  }

  // Answers the request being served, now or (a call that waits) once its answer has come; nothing is
  // read and no thread waits meanwhile.
  void Respond(TDSHttpResponse res) {
    if (!res.Later) return Answer(FParser->get(), std::move(res));
    FWaits = true;
    FFinish = std::move(res.Finish);
    res.Later->Then([weak = std::weak_ptr<THttpLink>(Self()), strand = Socket().get_executor()] {
      if (auto self = weak.lock()) net::post(strand, [self] { self->Guarded([&] { self->Answered(); }); });
    });
  }

  void Answered() {
    if (Closed()) return;
    FWaits = false;
    std::function<TDSHttpResponse()> finish = std::move(FFinish);
    FFinish = nullptr;
    TDSHttpResponse res;
    {
      TCallScope call(*this);
      if (!call.Entered()) return Close(TDSEndReason::ServerClosed);
      res = finish();
    }
    Respond(std::move(res));
  }

  // Why a request is not served (DSHttpSite.h); empty when it is.
  std::string SiteRefusal(const http::request<http::string_body>& req) {
    TDSHttpRequestSite site;
    if (auto it = req.find(http::field::host); it != req.end())
      site.Host = std::string_view(it->value().data(), it->value().size());
    if (auto it = req.find(http::field::origin); it != req.end())
      site.Origin = std::string_view(it->value().data(), it->value().size());
    site.Repeated = req.count(http::field::host) > 1 || req.count(http::field::origin) > 1;
    boost::system::error_code ec;
    auto local = Socket().local_endpoint(ec);
    if (!ec) {
      site.LocalAddress = local.address().to_string();
      site.LocalPort = local.port();
    }
    return DSHttpSiteRefusal(FEngine->HttpSite, site);
  }

  // Sends the response to the parsed request, then reads the next request or closes.
  void Answer(const http::request<http::string_body>& req, TDSHttpResponse res) {
    const bool keep = req.keep_alive();
    const unsigned version = req.version();
    Touch();
    FParser.reset();
    FHead.clear();
    FHead += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    FHead += std::to_string(res.Status);
    FHead += ' ';
    if (res.Reason.empty()) FHead += std::string(http::obsolete_reason(http::int_to_status(unsigned(res.Status))));
    else FHead += res.Reason;
    FHead += "\r\n";
    if (!res.Pragma.empty()) FHead += "Pragma: " + res.Pragma + "\r\n";
    for (const auto& [name, value] : res.Headers) FHead += name + ": " + value + "\r\n";
    if (version == 10 && keep) FHead += "Connection: keep-alive\r\n";
    if (version != 10 && !keep) FHead += "Connection: close\r\n";
    if (res.Status != 304 && res.Status != 204) FHead += "Content-Length: " + std::to_string(res.Body.size()) + "\r\n";
    FHead += "\r\n";
    FBodyBytes = 0;
    if (!Hold(FHead.size() + res.Body.size())) {  // no room to keep the reply until it is taken
      FHead = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n";
      res.Body.clear();
      Hold(FHead.size());
    }
    FBody = std::move(res.Body);
    SetDeadline(Limits().StallTimeoutMs);  // the reply must be taken
    std::array<net::const_buffer, 2> out{net::buffer(FHead), net::buffer(FBody)};
    net::async_write(Socket(), out, [self = Self(), keep](const boost::system::error_code& ec, size_t) {
      if (ec) return self->Close(ReasonOf(ec));
      if (!keep) return self->Close(TDSEndReason::ClientClosed);
      if (self->FBody.capacity() > 16 * 1024) std::string().swap(self->FBody);  // an idle connection keeps little
      if (self->FBuffer.capacity() > 16 * 1024 && self->FBuffer.size() == 0) self->FBuffer.shrink_to_fit();
      self->Hold(0);
      self->Guarded([&] { self->NextRequest(); });
    });
  }

  // A request the service will not read: a short answer, then the connection ends (the rest of
  // the request is never read).
  void Refuse(int status, const char* reason) {
    FParser.reset();
    FBuffer.consume(FBuffer.size());
    FHead = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nConnection: close\r\n";
    FBody = std::string("{\"error\":\"") + reason + "\"}";
    FHead += "Content-Length: " + std::to_string(FBody.size()) + "\r\n\r\n";
    SetDeadline(Limits().StallTimeoutMs);
    std::array<net::const_buffer, 2> out{net::buffer(FHead), net::buffer(FBody)};
    net::async_write(Socket(), out, [self = Self()](const boost::system::error_code&, size_t) {
      boost::system::error_code ignored;
      self->Socket().shutdown(TSocket::shutdown_send, ignored);
      self->Close(TDSEndReason::BadRequest);
    });
  }

  void TakeOver() {
    SetDeadline(0);  // the WebSocket keeps its own time
    FHeld.Set(0);    // the extension bounds what it holds
    auto upgrade = std::make_unique<TDSHttpUpgrade>(Socket(), Self());
    upgrade->Request = FParser->release();
    upgrade->Buffer = std::move(FBuffer);
    upgrade->PeerAddress = PeerAddress();
    upgrade->Finished = [weak = std::weak_ptr<THttpLink>(Self())] {
      if (auto self = weak.lock()) self->Close(TDSEndReason::ClientClosed);
    };
    FTakenOver = upgrade->Pinned;
    FParser.reset();
    FExtension->TakeOver(std::move(upgrade));
  }

  std::shared_ptr<const TDSEngine> FEngine;
  std::shared_ptr<TDSRestDispatcher> FRest;
  std::shared_ptr<IDSHttpExtension> FExtension;
  TDSHeldBytes FHeld;
  size_t FBodyBytes = 0;                          // of the request being read, as its head declared
  std::shared_ptr<std::atomic<bool>> FTakenOver;  // set while a taken-over connection is pinned
  std::weak_ptr<TDSRestSession> FSession;         // of this connection's requests that name none
  beast::flat_buffer FBuffer;
  std::optional<http::request_parser<http::string_body>> FParser;
  TPhase FPhase = TPhase::Idle;
  std::string FHead, FBody;
  std::atomic<bool> FWaits{false};           // the request's call waits for its answer
  std::function<TDSHttpResponse()> FFinish;  // its response, once it has come
};
}  // namespace

struct TDSHTTPService::TImpl {
  std::shared_ptr<const TDSEngine> Engine;
  std::shared_ptr<TDSConnections> Shared;  // given by the owner
  std::shared_ptr<TDSConnections> Connections;
  std::shared_ptr<TDSRestDispatcher> Rest;
  const void* Listener = nullptr;
  uint16_t Port = 0;
};

TDSHTTPService::TDSHTTPService(std::shared_ptr<const TDSEngine> engine, std::shared_ptr<TDSConnections> connections)
    : FImpl(new TImpl) {
  FImpl->Engine = std::move(engine);
  FImpl->Shared = std::move(connections);
}

TDSHTTPService::~TDSHTTPService() { Stop(); }

void TDSHTTPService::Start(uint16_t port, const std::string& bindAddress) {
  if (FImpl->Listener) return;
  auto connections = FImpl->Shared ? FImpl->Shared : std::make_shared<TDSConnections>(FImpl->Engine->Limits);
  auto rest = std::make_shared<TDSRestDispatcher>(FImpl->Engine);
  FImpl->Listener = connections->Listen(port, bindAddress, [engine = FImpl->Engine, rest](TDSLink::TSocket s) {
    return std::static_pointer_cast<TDSLink>(
        std::make_shared<THttpLink>(std::move(s), engine, rest, engine->HttpExtension));
  });
  // The session sweep runs when the first session to go expires, and not while there is none.
  const size_t sweep = connections->Schedule([weak = std::weak_ptr<TDSRestDispatcher>(rest)] {
    auto r = weak.lock();
    return r ? r->Sweep() : int64_t(-1);
  });
  rest->SetSweepTimer([weak = std::weak_ptr<TDSConnections>(connections), sweep](int64_t ms) {
    if (auto c = weak.lock()) c->RunWithin(sweep, ms);
  });
  FImpl->Connections = std::move(connections);
  FImpl->Rest = std::move(rest);
  FImpl->Port = port;
}

void TDSHTTPService::Stop() {
  if (!FImpl->Listener) return;
  FImpl->Connections->StopListener(FImpl->Listener);
  if (!FImpl->Shared) FImpl->Connections->Stop();
  FImpl->Listener = nullptr;
  FImpl->Connections.reset();
  FImpl->Rest.reset();  // the sessions end with the last connection that uses them
}

bool TDSHTTPService::Active() const { return FImpl->Listener != nullptr; }

uint16_t TDSHTTPService::LocalPort() const { return FImpl->Listener ? FImpl->Port : 0; }

size_t TDSHTTPService::ConnectionCount() const {
  return FImpl->Listener ? FImpl->Connections->ConnectionCount(FImpl->Listener) : 0;
}

TDSRestDispatcher* TDSHTTPService::Rest() const { return FImpl->Rest.get(); }

}  // namespace vantrel
