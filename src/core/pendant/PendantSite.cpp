#include "core/pendant/PendantSite.h"

#include <atomic>
#include <deque>
#include <utility>  // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange without it

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "core/base/Text.h"
#include "core/datasnap/DSHttpUpgrade.h"
#include "core/pendant/JogLease.h"
#include "core/pendant/PendantMessage.h"
#include "core/pendant/PendantJogKeys.h"
#include "core/platform/Clock.h"

namespace vantrel {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using json = nlohmann::json;

constexpr size_t kMaxMessageBytes = 4096;  // a page's messages are a few dozen bytes
constexpr size_t kMaxQueuedReplies = 64;   // a page that stops reading its replies is ended

// One WebSocket connection of a pendant page. Everything but the press worker runs on the
// socket's executor, one handler at a time.
class TPendantSocket : public std::enable_shared_from_this<TPendantSocket> {
 public:
  TPendantSocket(std::weak_ptr<TPendantSite> site, const TPendantServices& services,
                 std::unique_ptr<TDSHttpUpgrade> upgrade)
      : FSite(std::move(site)),
        FServices(services),
        FUpgrade(std::move(upgrade)),
        FWs(FUpgrade->Socket),
        FTimer(FWs.get_executor()) {}

  void Start() {
    std::weak_ptr<TPendantSocket> weak = shared_from_this();
    TDSPeer peer{TDSClientKind::Upgraded, FUpgrade->PeerAddress, {}};
    if (auto it = FUpgrade->Request.find(beast::http::field::user_agent); it != FUpgrade->Request.end())
      peer.UserAgent = DSPeerUserAgent({it->value().data(), it->value().size()});
    FKeys = std::make_unique<TPendantJogKeys>(
        FServices.Table, *FServices.Keys, peer, [weak](uint64_t hold, TJogAxis axis, const std::string& error) {
          if (auto self = weak.lock())
            net::post(self->FWs.get_executor(), [self, hold, axis, error] { self->PressResult(hold, axis, error); });
        });
    FLease = std::make_unique<TJogLease>(*FServices.Clock, *FKeys);
    websocket::stream_base::timeout t{};
    t.handshake_timeout = std::chrono::seconds(10);
    t.idle_timeout = std::chrono::seconds(20);  // pings keep a live page's socket open
    t.keep_alive_pings = true;
    FWs.set_option(t);
    FWs.read_message_max(kMaxMessageBytes);
    FWs.async_accept(FUpgrade->Request, [self = shared_from_this()](beast::error_code ec) {
      self->FUpgrade->Request = {};
      if (ec) return self->End(ReasonOf(ec));
      self->Connected();
      self->Read();
    });
  }

  // From any thread: ends the connection (the service stops), or only when its jog messages named
  // the device (a revocation).
  void Close(const std::string& onlyDevice = {}) {
    net::post(FWs.get_executor(), [self = shared_from_this(), onlyDevice] {
      if (!onlyDevice.empty() && !SameText(self->FInfo.ClientId, onlyDevice)) return;
      beast::error_code ec;
      self->FWs.next_layer().shutdown(net::ip::tcp::socket::shutdown_both, ec);
      self->FWs.next_layer().close(ec);
      self->End(onlyDevice.empty() ? TDSEndReason::ServerClosed : TDSEndReason::Revoked);
    });
  }

 private:
  static TDSEndReason ReasonOf(const beast::error_code& ec) {
    if (ec == websocket::error::closed || ec == net::error::eof) return TDSEndReason::ClientClosed;
    if (ec == beast::error::timeout) return TDSEndReason::TimedOut;
    if (ec == websocket::error::message_too_big) return TDSEndReason::BadRequest;
    return TDSEndReason::LinkLost;
  }

  void Connected() {
    static std::atomic<uint64_t> nextId{1};
    FInfo.ConnectionId = nextId++;
    FInfo.Protocol = "http";
    FInfo.Kind = TDSClientKind::Upgraded;
    FInfo.PeerAddress = FUpgrade->PeerAddress;
    FConnected = true;
    if (FServices.OnConnection) FServices.OnConnection(true, FInfo);
  }

  void Read() {
    FWs.async_read(FBuffer, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->End(ReasonOf(ec));
      std::string text = beast::buffers_to_string(self->FBuffer.data());
      self->FBuffer.consume(self->FBuffer.size());
      self->Message(text);
      self->Read();
    });
  }

  void Message(const std::string& text) {
    if (FEnded) return;
    const TPendantMessage m = DecodePendantMessage(text);
    switch (m.Kind) {
      case TPendantMessage::TKind::Error: return Send({{"error", m.Error}});
      case TPendantMessage::TKind::Jog:
        if (!m.Id.empty()) FInfo.ClientId = m.Id;
        FKeys->Renew(m.Id);
        FLease->Jog(m.Axis, m.Id);
        Watch();
        return;
      case TPendantMessage::TKind::Stop: return Released(FLease->Stop(), "stop");
      case TPendantMessage::TKind::Watch: return WatchJob(m.Id);
      case TPendantMessage::TKind::Other: return;
    }
  }

  // An approved device's page gets the job's state now and at each push; revoking the device
  // closes the socket (its ID is the socket's client).
  void WatchJob(const std::string& id) {
    if (!FServices.IsApproved || !FServices.JobMessage) return;
    if (id.empty() || !FServices.IsApproved(id)) return Send({{"refused", "job"}, {"error", "Device not authorised"}});
    FInfo.ClientId = id;
    if (!FJobWatch) {
      FJobWatch = true;
      if (auto site = FSite.lock()) site->CountWatcher(1);
    }
    SendText(FServices.JobMessage());
  }

 public:
  // From any thread: the job message, when this socket watches the job.
  void PushJob(std::shared_ptr<const std::string> text) {
    net::post(FWs.get_executor(), [self = shared_from_this(), text] {
      if (self->FJobWatch) self->SendText(*text);
    });
  }

 private:
  void PressResult(uint64_t hold, TJogAxis axis, const std::string& error) {
    if (FEnded) return;
    if (!error.empty()) {
      FLease->Refused(hold);
      FUpgrade->Pinned->store(false);
      Send({{"refused", JogAxisName(axis)}, {"error", error}});
    } else {
      Send({{"pressed", JogAxisName(axis)}});
    }
  }

  void Released(bool released, const char* why) {
    if (released) Send({{"released", why}});
  }

  // Looks at the lease every TickMs while a button is held (or refused).
  void Watch() {
    if (FWatching || FLease->Idle()) return;
    FWatching = true;
    FTimer.expires_after(std::chrono::milliseconds(TPendantSite::TickMs));
    FTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
      self->FWatching = false;
      if (ec || self->FEnded) return;
      self->Released(self->FLease->Tick(), "lease");
      self->FUpgrade->Pinned->store(self->FLease->Holding());
      self->Watch();
    });
  }

  void Send(const json& m) { SendText(m.dump()); }

  void SendText(std::string text) {
    if (FEnded) return;
    if (FOut.size() >= kMaxQueuedReplies) return End(TDSEndReason::BadRequest);  // replies it never reads
    FOut.push_back(std::move(text));
    if (FOut.size() == 1) Write();
  }

  void Write() {
    FWs.text(true);
    FWs.async_write(net::buffer(FOut.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->End(ReasonOf(ec));
      self->FOut.pop_front();
      if (!self->FOut.empty()) self->Write();
    });
  }

  void End(TDSEndReason why) {
    if (FEnded) return;
    FEnded = true;
    // Off the site's list before the keys go: their end lets the server's exit go on, and its
    // CloseAll must not take a reference that would outlive the engine's threads.
    if (auto site = FSite.lock()) {
      site->Forget(this);
      if (FJobWatch) site->CountWatcher(-1);
    }
    FLease.reset();
    FKeys.reset();  // releases what this connection holds (a release by the link's end)
    beast::error_code ec;
    FTimer.cancel();
    FWs.next_layer().close(ec);
    FUpgrade->Pinned->store(false);
    if (FUpgrade->Finished) FUpgrade->Finished();  // the connection leaves the engine's table
    if (FConnected && FServices.OnConnection) {
      FInfo.Reason = why;
      FServices.OnConnection(false, FInfo);
    }
  }

  std::weak_ptr<TPendantSite> FSite;
  TPendantServices FServices;
  std::unique_ptr<TDSHttpUpgrade> FUpgrade;
  websocket::stream<net::ip::tcp::socket&> FWs;
  net::steady_timer FTimer;
  beast::flat_buffer FBuffer;
  std::deque<std::string> FOut;
  std::unique_ptr<TPendantJogKeys> FKeys;
  std::unique_ptr<TJogLease> FLease;
  bool FWatching = false;
  bool FEnded = false;
  bool FConnected = false;
  bool FJobWatch = false;
  TDSConnectionEvent FInfo;  // on the socket's executor
};

TPendantSite::TPendantSite(TPendantServices services) : FServices(std::move(services)), FPages(FServices.Addresses) {}

TPendantSite::~TPendantSite() = default;

std::optional<TDSHttpResponse> TPendantSite::Serve(const TDSHttpRequest& request) { return FPages.Serve(request); }

bool TPendantSite::WantsUpgrade(const TDSHttpRequest& request) {
  return request.Target.substr(0, request.Target.find('?')) == SocketPath && FServices.Table && FServices.Keys &&
         FServices.Clock;
}

void TPendantSite::TakeOver(std::unique_ptr<TDSHttpUpgrade> upgrade) {
  auto socket = std::make_shared<TPendantSocket>(weak_from_this(), FServices, std::move(upgrade));
  {
    std::lock_guard<std::mutex> g(FLock);
    FSockets[socket.get()] = socket;
  }
  socket->Start();
}

std::vector<std::shared_ptr<TPendantSocket>> TPendantSite::OpenSockets() {
  std::vector<std::shared_ptr<TPendantSocket>> sockets;
  std::lock_guard<std::mutex> g(FLock);
  for (const auto& [raw, weak] : FSockets)
    if (auto s = weak.lock()) sockets.push_back(s);
  return sockets;
}

void TPendantSite::CloseAll() {
  for (const auto& s : OpenSockets()) s->Close();
}

void TPendantSite::CloseClient(const std::string& deviceId) {
  if (deviceId.empty()) return;
  for (const auto& s : OpenSockets()) s->Close(deviceId);
}

void TPendantSite::PushJob(bool changed) {
  if (FWatchers.load() == 0 || !FServices.JobMessage || !FServices.Clock) return;
  {
    std::lock_guard<std::mutex> g(FLock);
    const int64_t now = FServices.Clock->NowMs();
    if (!changed && now - FLastPushMs < JobPushMs) return;
    FLastPushMs = now;
  }
  auto text = std::make_shared<const std::string>(FServices.JobMessage());
  for (const auto& s : OpenSockets()) s->PushJob(text);
}

void TPendantSite::Forget(TPendantSocket* socket) {
  std::lock_guard<std::mutex> g(FLock);
  FSockets.erase(socket);
}

}  // namespace vantrel
