#include "core/datasnap/DSClientConnection.h"

#include <array>

#include <asio.hpp>

#include "core/base/Text.h"
#include "core/datasnap/DSErrors.h"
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

[[noreturn]] void RaiseSocketError(const asio::error_code& ec) {
  if (ec == asio::error::eof) throw EIdConnClosedGracefully("Connection Closed Gracefully.");
  throw EIdSocketError("Socket Error # " + std::to_string(ec.value()) + "\n" + ec.message());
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
  uint64_t Generation = 0;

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

void TDSClientConnection::Write(const std::string& bytes) {
  asio::error_code ec;
  std::string all = std::move(FPending) + bytes;
  FPending.clear();
  asio::write(FImpl->Socket, asio::buffer(all), ec);
  if (ec) {
    FImpl->Drop();
    RaiseSocketError(ec);
  }
}

TDSNode TDSClientConnection::ReadReply() {
  while (!FImpl->Framer.HasMessage()) {
    asio::error_code ec;
    size_t n = FImpl->Socket.read_some(asio::buffer(FImpl->Buffer), ec);
    if (ec) {
      FImpl->Drop();
      RaiseSocketError(ec);
    }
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
  if (ec) throw EIdSocketError("Socket Error # " + std::to_string(ec.value()) + "\n" + ec.message());
  asio::connect(FImpl->Socket, endpoints, ec);
  if (ec) RaiseSocketError(ec);
  FImpl->Socket.set_option(tcp::no_delay(true), ec);
  FImpl->Open = true;
  ++FImpl->Generation;
  FPending.clear();
  try {
    Write(std::string(5, '\x05'));
    std::array<uint8_t, 5> hs{};
    asio::read(FImpl->Socket, asio::buffer(hs), ec);
    if (ec) {
      FImpl->Drop();
      RaiseSocketError(ec);
    }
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
      if (f.Bytes.size() > 256u * 1024 * 1024) BadReply("Value too large");
    }
    FValues[i] = DSFieldValue(f, FParams[i].Type);
  }
}

}  // namespace vantrel
