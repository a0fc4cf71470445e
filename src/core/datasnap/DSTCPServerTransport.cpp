#include "core/datasnap/DSTCPServerTransport.h"

#include <atomic>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "core/datasnap/DSConnections.h"
#include "core/datasnap/DSTcpSession.h"

namespace vantrel {

namespace {
namespace net = boost::asio;

std::atomic<uint64_t> gNextConnectionId{1};

class TTcpLink : public TDSLink {
 public:
  TTcpLink(TSocket socket, std::shared_ptr<const TDSEngine> engine) : TDSLink(std::move(socket)) {
    TDSConnectionEvent info;
    info.ConnectionId = gNextConnectionId++;
    info.Protocol = "tcp/ip";
    info.Kind = TDSClientKind::Tcp;
    info.PeerAddress = PeerAddress();
    FSession = std::make_unique<TDSTcpSession>(std::move(engine), std::move(info));
  }

  void Start() override {
    SetDeadline(Limits().StallTimeoutMs);  // a new connection's first bytes
    FStallArmed = true;
    Read();
  }
  void Ended() override { FSession->End(EndReason()); }
  // A connection whose call waits for its answer is never closed to make room.
  bool Pinned() const override { return FSession->Waits() || FSession->Pinned(); }
  std::string ClientId() const override { return FSession->ClientId(); }

 private:
  static constexpr size_t kReadSize = 4096;

  // The session has asked to end the connection: the client's disconnect, or bytes that break the
  // stream.
  TDSEndReason SessionEndReason() const {
    return FSession->ClientDisconnected() ? TDSEndReason::ClientClosed : TDSEndReason::BadRequest;
  }

  std::shared_ptr<TTcpLink> Self() { return std::static_pointer_cast<TTcpLink>(shared_from_this()); }

  void Read() {
    if (!FBuffer) FBuffer = std::make_unique<uint8_t[]>(kReadSize);
    Socket().async_read_some(net::buffer(FBuffer.get(), kReadSize),
                             [self = Self()](const boost::system::error_code& ec, size_t n) { self->Received(ec, n); });
  }

  void Received(const boost::system::error_code& ec, size_t n) {
    if (ec || Closed()) return Close(ReasonOf(ec));
    bool keep;
    {
      TCallScope call(*this);
      if (!call.Entered()) return Close(TDSEndReason::ServerClosed);  // closed meanwhile: a no-op
      // A complete request is no longer arriving: its call may take as long as it needs (an
      // operator's answer) without the connection being taken for stalled.
      keep = FSession->Receive(FBuffer.get(), n, FOut, [this] {
        if (FStallArmed) SetDeadline(0);
        FStallArmed = false;
      });
    }
    Ran(keep);
  }

  // A call that waited has its answer (on the strand): the answer and the requests after it.
  void Answered() {
    if (Closed()) return;
    if (FWriting) {  // after the replies being written
      FAnswered = true;
      return;
    }
    bool keep;
    {
      TCallScope call(*this);
      if (!call.Entered()) return Close(TDSEndReason::ServerClosed);
      keep = FSession->Resume(FOut);
    }
    Ran(keep);
  }

  // Whether a call waits for its answer; the answer then comes to Answered. Nothing is read meanwhile,
  // and no thread waits for it.
  bool Waits() {
    std::shared_ptr<TDSLater> later = FSession->Waiting();
    if (!later) return false;
    if (later != FAwaited) {
      FAwaited = later;
      later->Then([weak = std::weak_ptr<TTcpLink>(Self()), strand = Socket().get_executor()] {
        if (auto self = weak.lock()) net::post(strand, [self] { self->Answered(); });
      });
    }
    return true;
  }

  // After the session has run what it could: writes the replies, then reads on (or closes).
  void Ran(bool keep) {
    // A request that has started must arrive within the stall time; between requests a
    // connection may stay quiet as long as its peer answers the keep-alive probes.
    if (FSession->InMessage()) {
      if (!FStallArmed) SetDeadline(Limits().StallTimeoutMs);
      FStallArmed = true;
    } else {
      SetDeadline(0);
      FStallArmed = false;
    }
    const bool waits = keep && Waits();
    if (FOut.empty()) {
      if (waits) return;
      if (keep) Read();
      else Close(SessionEndReason());
      return;
    }
    Touch();
    if (!FStallArmed) SetDeadline(Limits().StallTimeoutMs);  // the reply must be taken
    FWriting = true;
    net::async_write(Socket(), net::buffer(FOut),
                     [self = Self(), keep](const boost::system::error_code& wec, size_t) { self->Written(wec, keep); });
  }

  void Written(const boost::system::error_code& ec, bool keep) {
    FWriting = false;
    if (FOut.capacity() > 16 * 1024) std::string().swap(FOut);  // an idle connection keeps little
    else FOut.clear();
    FSession->Hold(0);
    if (ec) return Close(ReasonOf(ec));
    if (!keep) return Close(SessionEndReason());
    if (!FStallArmed) SetDeadline(0);
    if (FAnswered) {
      FAnswered = false;
      return Answered();
    }
    if (FSession->Waiting()) return;  // the answer goes on
    Read();
  }

  std::unique_ptr<TDSTcpSession> FSession;
  std::unique_ptr<uint8_t[]> FBuffer;
  std::string FOut;
  bool FStallArmed = false;
  bool FWriting = false;               // FOut is being written
  bool FAnswered = false;              // a call's answer came while FOut was being written
  std::shared_ptr<TDSLater> FAwaited;  // the wait Answered has been asked for
};
}  // namespace

struct TDSTCPServerTransport::TImpl {
  std::shared_ptr<const TDSEngine> Engine;
  std::shared_ptr<TDSConnections> Shared;  // given by the owner
  std::shared_ptr<TDSConnections> Connections;
  const void* Listener = nullptr;
  uint16_t Port = 0;
};

TDSTCPServerTransport::TDSTCPServerTransport(std::shared_ptr<const TDSEngine> engine,
                                             std::shared_ptr<TDSConnections> connections)
    : FImpl(new TImpl) {
  FImpl->Engine = std::move(engine);
  FImpl->Shared = std::move(connections);
}

TDSTCPServerTransport::~TDSTCPServerTransport() { Stop(); }

void TDSTCPServerTransport::Start(uint16_t port, const std::string& bindAddress) {
  if (FImpl->Listener) return;
  auto connections = FImpl->Shared ? FImpl->Shared : std::make_shared<TDSConnections>(FImpl->Engine->Limits);
  auto engine = FImpl->Engine;
  FImpl->Listener = connections->Listen(port, bindAddress, [engine](TDSLink::TSocket s) -> std::shared_ptr<TDSLink> {
    return std::make_shared<TTcpLink>(std::move(s), engine);
  });
  FImpl->Connections = std::move(connections);
  FImpl->Port = port;
}

void TDSTCPServerTransport::Stop() {
  if (!FImpl->Listener) return;
  FImpl->Connections->StopListener(FImpl->Listener);
  if (!FImpl->Shared) FImpl->Connections->Stop();
  FImpl->Listener = nullptr;
  FImpl->Connections.reset();
}

bool TDSTCPServerTransport::Active() const { return FImpl->Listener != nullptr; }

uint16_t TDSTCPServerTransport::LocalPort() const { return FImpl->Listener ? FImpl->Port : 0; }

size_t TDSTCPServerTransport::ConnectionCount() const {
  return FImpl->Listener ? FImpl->Connections->ConnectionCount(FImpl->Listener) : 0;
}

}  // namespace vantrel
