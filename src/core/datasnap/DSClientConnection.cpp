#include "core/datasnap/DSClientConnection.h"

#include <array>
#include <chrono>

#include <asio.hpp>

#include "core/base/Text.h"
#include "core/datasnap/DSEngine.h"
#include "core/datasnap/DSErrors.h"
#include "core/datasnap/DSSocketOptions.h"
#include "core/datasnap/DSRowCodec.h"
#include "core/datasnap/DSWireJson.h"

namespace vantrel {

using asio::ip::tcp;

namespace {
[[noreturn]] void BadReply(const std::string& why) { throw TDBXError(why, TDBXError::ParseError); }

const TDSNode& At(const TDSNode& arr, size_t i) {
  if (!arr.IsArray() || i >= arr.Items.size()) BadReply("Unexpected reply");
  return arr.Items[i];
}

// The system's text of a socket error, in the short form of the common ones (Windows words them as
// whole sentences, too long for the monitor's error panel).
std::string SocketErrorText(const asio::error_code& ec) {
  static const struct {
    asio::error::basic_errors Code;
    const char* Text;
  } shortTexts[] = {{asio::error::connection_refused, "Connection refused."},
                    {asio::error::connection_reset, "Connection reset by peer."},
                    {asio::error::connection_aborted, "Connection aborted."},
                    {asio::error::timed_out, "Connection timed out."},
                    {asio::error::host_unreachable, "No route to host."},
                    {asio::error::network_unreachable, "Network is unreachable."},
                    {asio::error::network_down, "Network is down."}};
  for (const auto& t : shortTexts)
    if (ec == t.Code) return t.Text;
  if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again) return "Host not found.";
  return ec.message();
}

[[noreturn]] void RaiseSocketError(const asio::error_code& ec) {
  if (ec == asio::error::eof) throw EIdConnClosedGracefully("Connection Closed Gracefully.");
  throw EIdSocketError("Socket Error # " + std::to_string(ec.value()) + "\n" + SocketErrorText(ec));
}

TDSParamType TypeFromCode(int code) {
  switch (code) {
    case 26: return TDSParamType::Text;
    case 4: return TDSParamType::Boolean;
    case 6: return TDSParamType::Int32;
    case 33: return TDSParamType::Stream;
  }
  BadReply("Unsupported parameter type " + std::to_string(code));
}
}  // namespace

struct TDSClientConnection::TImpl {
  asio::io_context Io;
  tcp::socket Socket{Io};
  TDSMessageFramer Framer;
  std::array<uint8_t, 64 * 1024> Buffer;
  bool Open = false;
  bool Opening = false;
  uint64_t Generation = 0;

  // Runs one asynchronous socket operation to its end, waiting at most ms (0: without end). When the
  // time runs out the socket is closed, ranOut is set and the answer is asio::error::timed_out.
  template <class TStart>
  asio::error_code Await(int ms, TStart start, size_t* bytes, bool& ranOut) {
    asio::error_code result;
    size_t count = 0;
    bool done = false;
    ranOut = false;
    Io.restart();
    start([&](const asio::error_code& ec, size_t n) {
      result = ec;
      count = n;
      done = true;
    });
    if (ms > 0) Io.run_for(std::chrono::milliseconds(ms));
    else Io.run();
    if (!done) {
      // The operation ends as cancelled once the socket is closed; it must not outlive this frame.
      asio::error_code ignored;
      Socket.close(ignored);
      Io.restart();
      Io.run();
      ranOut = true;
      return asio::error::timed_out;
    }
    if (bytes) *bytes = count;
    return result;
  }

  void Drop() {
    asio::error_code ec;
    Socket.close(ec);
    Open = false;
    Framer = TDSMessageFramer();
  }
};

TDSClientConnection::TDSClientConnection() : FImpl(new TImpl) {}

TDSClientConnection::~TDSClientConnection() { Close(); }

bool TDSClientConnection::Connected() const { return FImpl->Open; }

std::string TDSClientConnection::Param(const std::string& name) const {
  auto it = FParams.find(name);
  return it == FParams.end() ? std::string() : it->second;
}

void TDSClientConnection::SetAnswerTimeouts(int openMs, int callMs) {
  FOpenTimeoutMs = openMs > 0 ? openMs : 0;
  FCallTimeoutMs = callMs > 0 ? callMs : 0;
}

int TDSClientConnection::WaitMs() const { return FImpl->Opening ? FOpenTimeoutMs : FCallTimeoutMs; }

void TDSClientConnection::Fail(const asio::error_code& ec, bool ranOut) {
  FImpl->Drop();
  if (ranOut) throw EIdReadTimeout("Read timed out.", WaitMs());
  RaiseSocketError(ec);
}

void TDSClientConnection::Write(const std::string& bytes) {
  std::string all = std::move(FPending) + bytes;
  FPending.clear();
  TImpl& impl = *FImpl;
  bool ranOut = false;
  asio::error_code ec = impl.Await(
      WaitMs(), [&](auto handler) { asio::async_write(impl.Socket, asio::buffer(all), handler); }, nullptr, ranOut);
  if (ec) Fail(ec, ranOut);
}

TDSNode TDSClientConnection::ReadReply() {
  TImpl& impl = *FImpl;
  while (!impl.Framer.HasMessage()) {
    size_t n = 0;
    bool ranOut = false;
    asio::error_code ec = impl.Await(
        WaitMs(), [&](auto handler) { impl.Socket.async_read_some(asio::buffer(impl.Buffer), handler); }, &n, ranOut);
    if (ec) Fail(ec, ranOut);
    try {
      FImpl->Framer.Feed(FImpl->Buffer.data(), n);
    } catch (...) {
      FImpl->Drop();
      throw;
    }
  }
  return FImpl->Framer.PopMessage();
}

TDSNode TDSClientConnection::Exchange(const std::string& request) {
  if (!FImpl->Open) throw EIdSocketError("Not connected");
  Write(request);
  for (;;) {
    TDSNode reply = ReadReply();
    if (const TDSNode* err = reply.Member("error")) {
      const TDSNode* msg = err->Member("message");
      const TDSNode* code = err->Member("code");
      throw TDBXError(msg && msg->IsString() ? msg->Str : "Remote error",
                      code && code->IsInt() ? int(code->Int) : TDBXError::ServiceError);
    }
    if (reply.Member("result")) return reply;
    // Server-initiated objects (callbacks, metadata) are not used by this client: skip them.
  }
}

void TDSClientConnection::Send(const std::string& request) {
  if (!FImpl->Open) throw EIdSocketError("Not connected");
  Write(request);
}

void TDSClientConnection::Open() {
  if (FImpl->Open) return;
  FImpl->Drop();
  const std::string host = FParams["HostName"];
  int port = 0;
  if (!TryStrToInt(FParams["Port"], port) || port < 0 || port > 65535)
    throw EIdSocketError("Invalid port " + FParams["Port"]);
  asio::error_code ec;
  tcp::resolver resolver(FImpl->Io);
  // No address names no server: it fails as a name that cannot be found, never as "this computer".
  tcp::resolver::results_type endpoints;
  if (Trim(host).empty()) ec = asio::error::host_not_found;
  else endpoints = resolver.resolve(host, std::to_string(port), ec);
  if (ec) throw EIdSocketError("Socket Error # " + std::to_string(ec.value()) + "\n" + SocketErrorText(ec));
  TImpl& impl = *FImpl;
  // Every wait until the connection is open takes the opening's time-out.
  impl.Opening = true;
  struct TOpening {
    bool& Flag;
    ~TOpening() { Flag = false; }
  } opening{impl.Opening};
  bool ranOut = false;
  ec = impl.Await(
      FOpenTimeoutMs,
      [&](auto handler) {
        asio::async_connect(impl.Socket, endpoints,
                            [handler](const asio::error_code& e, const tcp::endpoint&) { handler(e, 0); });
      },
      nullptr, ranOut);
  if (ec) Fail(ec, ranOut);
  // No Nagle delay; keep-alive probes, so a server whose machine vanished is noticed while idle.
  DSSetAcceptedSocketOptions(uintptr_t(impl.Socket.native_handle()), TDSLimits{});
  impl.Open = true;
  ++impl.Generation;
  FPending.clear();
  try {
    Write(std::string(5, '\x05'));
    std::array<uint8_t, 5> hs{};
    ec = impl.Await(
        FOpenTimeoutMs, [&](auto handler) { asio::async_read(impl.Socket, asio::buffer(hs), handler); }, nullptr,
        ranOut);
    if (ec) Fail(ec, ranOut);
    if (hs != std::array<uint8_t, 5>{6, 0, 0, 0, 0}) BadReply("The server uses transport filters");
    std::string connect = "{\"method\":\"connect\",\"params\":[{";
    bool first = true;
    for (const auto& [k, v] : FParams) {
      if (!first) connect += ',';
      first = false;
      DSWriteString(connect, k);
      connect += ':';
      DSWriteString(connect, v);
    }
    connect += "}]}";
    Exchange(connect);
    TDSNode db =
        Exchange("{\"method\":\"execute\",\"params\":[{\"fields\":[-1,false,\"Dbx.MetaData\",\"GetDatabase\"]}]}");
    ReadReply();  // the metadata row
    // The reader of the metadata table is released with the next request, as the platform does.
    int h = 0;
    for (const TDSNode& o : db.Member("result")->Items)
      if (o.SoleKey() == "table" && !o.SoleValue().Items.empty())
        if (const TDSNode* f = o.SoleValue().Items[0].Member("fields")) h = int(At(*f, 0).Int);
    FPending = "{\"method\":\"reader_close\",\"params\":[1," + std::to_string(h) + "]}";
  } catch (...) {
    FImpl->Drop();
    throw;
  }
}

void TDSClientConnection::Close() {
  if (!FImpl->Open) return;
  try {
    Send("{\"method\":\"disconnect\",\"params\":[0]}");
  } catch (const std::exception&) {}
  FImpl->Drop();
  FPending.clear();
}

std::unique_ptr<TDSClientCommand> TDSClientConnection::PrepareServerMethod(const std::string& commandText) {
  TDSNode reply =
      Exchange("{\"method\":\"prepare\",\"params\":[-1,false,\"DataSnap.ServerMethod\"," + DSQuote(commandText) + "]}");
  const TDSNode& result = *reply.Member("result");
  int handle = -1;
  std::vector<TDSParamInfo> params;
  for (const TDSNode& o : result.Items) {
    if (o.SoleKey() == "handle") handle = int(At(o.SoleValue(), 0).Int);
    if (o.SoleKey() == "parameters") {
      const TDSNode& ps = o.SoleValue();
      for (size_t i = 1; ps.IsArray() && i < ps.Items.size(); ++i) {
        const TDSNode& p = ps.Items[i];
        int dir = int(At(p, 2).Int);
        if (dir < 1 || dir > 4) BadReply("Invalid parameter direction");
        params.push_back({At(p, 5).Str, TypeFromCode(int(At(p, 0).Int)), TDSParamDirection(dir)});
      }
    }
  }
  if (handle < 0) BadReply("Prepare reply without a command handle");
  return std::unique_ptr<TDSClientCommand>(new TDSClientCommand(*this, handle, std::move(params), FImpl->Generation));
}

TDSClientCommand::TDSClientCommand(TDSClientConnection& c, int handle, std::vector<TDSParamInfo> params,
                                   uint64_t generation)
    : FConnection(&c),
      FConnectionAlive(c.FAlive),
      FHandle(handle),
      FParams(std::move(params)),
      FValues(FParams.size()),
      FGeneration(generation) {}

bool TDSClientCommand::Usable() const {
  return !FConnectionAlive.expired() && FConnection->FImpl->Open && FConnection->FImpl->Generation == FGeneration;
}

TDSClientCommand::~TDSClientCommand() {
  if (!Usable()) return;
  try {
    FConnection->Send("{\"method\":\"command_close\",\"params\":[" + std::to_string(FHandle) + "]}");
  } catch (const std::exception&) {}
}

void TDSClientCommand::SetValue(size_t i, TDSValue v) {
  if (i >= FValues.size()) throw TDBXError("Parameter index out of range", TDBXError::BadCall);
  FValues[i] = std::move(v);
}

const TDSValue& TDSClientCommand::Value(size_t i) const {
  if (i >= FValues.size()) throw TDBXError("Parameter index out of range", TDBXError::BadCall);
  return FValues[i];
}

void TDSClientCommand::Execute() {
  if (!Usable()) throw TDBXError("The command's connection is closed", TDBXError::InvalidOperation);
  TDSRowWriter w;
  for (size_t i = 0; i < FParams.size(); ++i) {
    const TDSParamInfo& p = FParams[i];
    bool input = p.Direction == TDSParamDirection::In || p.Direction == TDSParamDirection::InOut;
    if (!input) {
      w.Null();
      continue;
    }
    const TDSValue& v = FValues[i];
    size_t size = v.IsNull()                       ? 0
                  : p.Type == TDSParamType::Text   ? DSEncodeText(v.AsText()).size()
                  : p.Type == TDSParamType::Stream ? v.AsStream().size()
                                                   : 0;
    if (size > kDSMaxInlineBytes) throw TDBXError("Parameter " + p.Name + " is too large", TDBXError::BadCall);
    w.Value(v, p.Type);
  }
  std::string req = "{\"method\":\"execute\",\"params\":[{\"handle\":[" + std::to_string(FHandle) + "]}";
  if (!w.Row().empty()) {
    req += ',';
    DSWriteData(req, int64_t(w.Row().size()), w.Row());
  }
  req += "]}";
  TDSNode reply = FConnection->Exchange(req);
  const std::string* row = nullptr;
  for (const TDSNode& o : reply.Member("result")->Items)
    if (o.SoleKey() == "data" && o.SoleValue().Items.size() == 2) row = &o.SoleValue().Items[1].Str;
  for (size_t i = 0; i < FParams.size(); ++i)
    if (FParams[i].Direction != TDSParamDirection::In) FValues[i] = TDSValue::Null();
  if (!row) return;
  TDSRowReader reader(*row);
  for (size_t i = 0; i < FParams.size() && !reader.AtEnd(); ++i) {
    TDSRowField f = reader.Next();
    if (FParams[i].Direction == TDSParamDirection::In) continue;
    while (f.More) {  // the rest of a long value comes in chunks
      TDSNode chunk = FConnection->Exchange("{\"method\":\"more_blob\",\"params\":[" + std::to_string(FHandle) +
                                            ",0,0," + std::to_string(i) + ",true,0]}");
      const TDSNode& d = At(*chunk.Member("result"), 0).SoleValue();
      const TDSNode& count = At(d, 0);
      if (d.Items.size() > 1) f.Bytes += d.Items[1].Str;
      f.More = count.Int > 0;
      if (f.Bytes.size() > FConnection->FMaxValueBytes) break;
    }
    // The rest stays unread on the server; the command's next execution starts afresh.
    if (f.Bytes.size() > FConnection->FMaxValueBytes)
      throw EDSValueTooLarge("Value too large: more than " + std::to_string(FConnection->FMaxValueBytes) + " bytes");
    FValues[i] = DSFieldValue(f, FParams[i].Type);
  }
}

}  // namespace vantrel
