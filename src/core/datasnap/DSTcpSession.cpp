#include "core/datasnap/DSTcpSession.h"

#include "core/base/Text.h"
#include "core/datasnap/DSErrors.h"
#include "core/datasnap/DSRowCodec.h"

namespace vantrel {

namespace {
constexpr char kNoFilters[5] = {0x06, 0, 0, 0, 0};

[[noreturn]] void BadCall(const std::string& why) { throw TDBXError(why, TDBXError::BadCall); }

const TDSNode& Item(const TDSNode& arr, size_t i) {
  if (!arr.IsArray() || i >= arr.Items.size()) BadCall("Missing request parameter");
  return arr.Items[i];
}
int IntItem(const TDSNode& arr, size_t i) {
  const TDSNode& n = Item(arr, i);
  if (!n.IsInt() || n.Int < INT32_MIN || n.Int > INT32_MAX) BadCall("Request parameter is not an integer");
  return int(n.Int);
}
const std::string& StrItem(const TDSNode& arr, size_t i) {
  const TDSNode& n = Item(arr, i);
  if (!n.IsString()) BadCall("Request parameter is not a string");
  return n.Str;
}

struct TColumn {
  const char* Name;
  int Type;
  int Size;
};
constexpr TColumn kDatabaseColumns[] = {{"QuoteChar", 26, 16},
                                        {"ProcedureQuoteChar", 26, 16},
                                        {"MaxCommands", 6, 0},
                                        {"SupportsTransactions", 4, 0},
                                        {"SupportsNestedTransactions", 4, 0},
                                        {"SupportsRowSetSize", 4, 0},
                                        {"ProductVersion", 26, 128},
                                        {"ProductName", 26, 128},
                                        {"QuotePrefix", 26, 16},
                                        {"QuoteSuffix", 26, 16},
                                        {"SupportsLowerCaseIdentifiers", 4, 0},
                                        {"SupportsUpperCaseIdentifiers", 4, 0},
                                        {"SupportsSPReturnCode", 4, 0},
                                        {"SupportsParameterMetadata", 4, 0},
                                        {"SupportsCatalogFunctions", 4, 0}};
}  // namespace

TDSTcpSession::TDSTcpSession(std::shared_ptr<const TDSEngine> engine, TDSConnectionEvent info,
                             std::string_view userAgent)
    : FEngine(std::move(engine)),
      FInfo(std::move(info)),
      FPeer{FInfo.Kind, FInfo.PeerAddress, DSPeerUserAgent(userAgent)},
      FFramer(FEngine->Limits.MaxMessageBytes),
      FHeld(FEngine->Budget, DSPeerHost(FInfo.PeerAddress)) {}

TDSTcpSession::~TDSTcpSession() { End(TDSEndReason::ServerClosed); }

void TDSTcpSession::End(TDSEndReason why) {
  if (FEnded) return;
  FEnded = true;
  FCommands.clear();
  FWaiting.reset();  // its answer is not written
  FWaits = false;
  FFramer = TDSMessageFramer();  // a request that had begun goes with the connection
  FInfo.Reason = why;
  std::unique_ptr<TDSMethodInstance> instance;
  {
    std::lock_guard<std::mutex> g(FInstanceLock);
    instance = std::move(FInstance);
  }
  if (instance) FInfo.ClientId = instance->ClientId();
  instance.reset();
  if (FConnected && FEngine->OnDisconnect) FEngine->OnDisconnect(FInfo);
}

std::string TDSTcpSession::ClientId() const {
  std::lock_guard<std::mutex> g(FInstanceLock);
  return FInstance ? FInstance->ClientId() : std::string();
}

std::string TDSTcpSession::ErrorReply(const std::string& className, int code, const std::string& message) {
  // The outer object is left open: clients stop reading at the inner brace.
  std::string s = "{\"error\":{\"name\":";
  DSWriteString(s, className);
  s += ",\"code\":" + std::to_string(code) + ",\"message\":";
  DSWriteString(s, "Remote error: " + message);
  s += '}';
  return s;
}

bool TDSTcpSession::Receive(const uint8_t* p, size_t n, std::string& out, const std::function<void()>& complete) {
  size_t i = 0;
  while (!FStarted && i < n) {
    if (FHandshakeBytes == 0 && p[i] != 0x05) {
      FStarted = true;  // a client that starts without the filter query
      break;
    }
    if (p[i] != 0x05) {
      out += ErrorReply("TDBXError", TDBXError::ParseError, "Invalid filter handshake");
      return false;
    }
    ++i;
    if (++FHandshakeBytes == 5) {
      out.append(kNoFilters, 5);
      FStarted = true;
      FHandshakeBytes = 0;
    }
  }
  TDSBudget& budget = FEngine->Budget;
  try {
    try {
      if (i < n) FFramer.Feed(p + i, n - i);
    } catch (const TDBXError& e) {
      budget.Count(TDSBudgetEvent::RequestRefused);
      out += ErrorReply(e.ClassName(), e.ErrorCode(), e.Message());
      return false;
    }
  } catch (const std::bad_alloc&) {
    budget.Count(TDSBudgetEvent::AllocationFailed);
    return false;  // this connection only
  }
  if (complete && !FWaiting && FFramer.HasMessage()) complete();
  return RunRequests(out);
}

// Runs f; what it throws becomes the request's error reply (running out of memory ends the connection).
template <class F>
void TDSTcpSession::Answering(std::string& out, F f) {
  try {
    f();
  } catch (const TDBXError& e) {
    out += ErrorReply(e.ClassName(), e.ErrorCode(), e.Message());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const Exception& e) {
    out += ErrorReply(e.ClassName(), TDBXError::ServiceError, e.Message());
  } catch (const std::exception& e) {
    out += ErrorReply("Exception", TDBXError::ServiceError, e.what());
  }
}

bool TDSTcpSession::Resume(std::string& out) {
  if (!FWaiting) return !FEnded;
  std::unique_ptr<TWaitingCall> w = std::move(FWaiting);
  FWaits = false;
  try {
    Answering(out, [&] {
      DSResume(FInstance, w->Values);
      if (w->Values.Later()) {  // waits again
        FWaiting = std::move(w);
        FWaits = true;
        return;
      }
      WriteOutputs(w->Handle, *w->Method, w->Values, out);
    });
  } catch (const std::bad_alloc&) {
    FEngine->Budget.Count(TDSBudgetEvent::AllocationFailed);
    return false;
  }
  return RunRequests(out);
}

// Runs the requests that have arrived, one after the other, until one waits for its answer.
bool TDSTcpSession::RunRequests(std::string& out) {
  TDSBudget& budget = FEngine->Budget;
  try {
    while (!FWaiting && FFramer.HasMessage()) {
      if (!Hold(out.size())) {
        out += ErrorReply("TDBXError", TDBXError::ServiceError, "Server too busy");
        return false;
      }
      // Each reply is bounded; the replies a client leaves untaken are bounded before each request.
      if (out.size() >= FEngine->Limits.MaxOutputBytes) {
        budget.Count(TDSBudgetEvent::OutputRefused);
        out += ErrorReply("TDBXError", TDBXError::ServiceError, "Too many replies not taken");
        return false;
      }
      TDSNode msg = FFramer.PopMessage();
      if (!Handle(msg, out)) return false;
    }
    if (!Hold(out.size())) {
      out += ErrorReply("TDBXError", TDBXError::ServiceError, "Server too busy");
      return false;
    }
  } catch (const std::bad_alloc&) {
    budget.Count(TDSBudgetEvent::AllocationFailed);
    return false;  // this connection only
  }
  return true;
}

bool TDSTcpSession::Hold(size_t outputBytes) {
  size_t rests = 0;
  for (const auto& [h, c] : FCommands)
    for (const auto& [ordinal, b] : c.Blobs) rests += b.Bytes.size();
  return FHeld.Set(FFramer.HeldBytes() + rests + outputBytes);
}

bool TDSTcpSession::Handle(const TDSNode& msg, std::string& out) {
  if (msg.SoleKey() == "metadata") return true;  // invocation metadata: not used
  const TDSNode* method = msg.Member("method");
  const TDSNode* params = msg.Member("params");
  static const TDSNode empty = [] {
    TDSNode n;
    n.Kind = TDSNode::TKind::Array;
    return n;
  }();
  if (!params) params = &empty;
  if (method && method->IsString() && method->Str == "disconnect") {
    FDisconnected = true;
    return false;
  }
  Answering(out, [&] {
    if (!method || !method->IsString()) BadCall("Request without a method");
    const std::string& m = method->Str;
    if (m == "connect") Connect(out);
    else if (m == "prepare") Prepare(*params, out);
    else if (m == "execute") Execute(*params, out);
    else if (m == "more_blob") MoreBlob(*params, out);
    else if (m == "command_close") FCommands.erase(IntItem(*params, 0));
    else if (m == "reader_close") {
    } else if (m == "next_result") out += "{\"result\":[false,0,false,-1]}";
    else if (m == "next") out += "{\"data\":[0]}";
    else if (m == "txbegin") out += "{\"result\":[0]}";
    else if (m == "txend") out += "{\"result\":[]}";
    else if (m == "vendor_property") out += "{\"result\":[\"\"]}";
    else BadCall("Unknown request " + m);
  });
  return true;
}

void TDSTcpSession::Connect(std::string& out) {
  out += "{\"result\":[0,\"DataSnap\",2]}";
  if (!FConnected) {
    FConnected = true;
    if (FEngine->OnConnect) FEngine->OnConnect(FInfo);
  }
}

int TDSTcpSession::AllocateHandle() {
  if (FCommands.size() >= FEngine->Limits.MaxCommandsPerConnection) BadCall("Too many open commands");
  int h = 0;
  while (FCommands.count(h)) ++h;
  FCommands[h];
  return h;
}

void TDSTcpSession::Prepare(const TDSNode& params, std::string& out) {
  int requested = IntItem(params, 0);
  const std::string& type = StrItem(params, 2);
  const std::string& text = StrItem(params, 3);
  if (!SameText(type, "DataSnap.ServerMethod")) BadCall("Unsupported command type " + type);
  const TDSMethod* m = FEngine->Table->Find(text);
  if (!m) throw TDBXError(text + " method not found in the server method list", TDBXError::ServerMethodMissing);
  int h = requested >= 0 && FCommands.count(requested) ? requested : AllocateHandle();
  FCommands[h] = TCommand{m, {}};
  out += "{\"result\":[{\"handle\":[" + std::to_string(h) + "]},{\"fields\":[0,false]}";
  const auto& ps = m->Info.Params;
  if (!ps.empty()) {
    out += ",{\"parameters\":[" + std::to_string(ps.size());
    for (const auto& p : ps) {
      out += ",[" + std::to_string(DSDataTypeCode(p.Type)) + ',' + std::to_string(DSSubTypeCode(p.Type)) + ',' +
             std::to_string(int(p.Direction)) + ",0,0,";
      DSWriteString(out, p.Name);
      out += ",0,0,0]";
    }
    out += "]}";
  }
  out += "]}";
}

void TDSTcpSession::Execute(const TDSNode& params, std::string& out) {
  if (!params.IsArray()) BadCall("Malformed execute request");
  const TDSNode* handle = nullptr;
  const TDSNode* fields = nullptr;
  const std::string* row = nullptr;
  for (const TDSNode& o : params.Items) {
    std::string_view k = o.SoleKey();
    if (k == "handle") handle = &o.SoleValue();
    else if (k == "fields") fields = &o.SoleValue();
    else if (k == "data") {
      const TDSNode& d = o.SoleValue();
      if (d.Items.size() != 2 || d.Items[1].Kind != TDSNode::TKind::Bytes) BadCall("Malformed parameter row");
      row = &d.Items[1].Str;
    } else if (k != "parameters" && k != "table") {
      BadCall("Malformed execute request");
    }
  }
  if (handle) {
    int h = IntItem(*handle, 0);
    auto it = FCommands.find(h);
    if (it == FCommands.end() || !it->second.Method) BadCall("Invalid command handle " + std::to_string(h));
    return RunMethod(h, *it->second.Method, row, out);
  }
  if (!fields) BadCall("Execute without a command");
  const std::string& type = StrItem(*fields, 2);
  const std::string& text = StrItem(*fields, 3);
  if (SameText(type, "Dbx.MetaData") && SameText(text, "GetDatabase")) {
    out += GetDatabaseReply(AllocateHandle());
    return;
  }
  if (!SameText(type, "DataSnap.ServerMethod")) BadCall("Unsupported command type " + type);
  const TDSMethod* m = FEngine->Table->Find(text);
  if (!m) throw TDBXError(text + " method not found in the server method list", TDBXError::ServerMethodMissing);
  RunMethod(-1, *m, row, out);
}

void TDSTcpSession::RunMethod(int handle, const TDSMethod& m, const std::string* row, std::string& out) {
  if (handle >= 0) FCommands[handle].Blobs.clear();
  const auto& ps = m.Info.Params;
  TDSParams values(m.Info);
  if (row) {
    TDSRowReader reader(*row);
    for (size_t i = 0; i < ps.size(); ++i) {
      if (reader.AtEnd()) BadCall("Wrong number of parameters for " + m.Info.Name);
      TDSRowField f = reader.Next();
      if (ps[i].Direction == TDSParamDirection::In || ps[i].Direction == TDSParamDirection::InOut)
        values.Value(i) = DSFieldValue(f, ps[i].Type);
    }
    if (!reader.AtEnd()) BadCall("Wrong number of parameters for " + m.Info.Name);
  } else if (m.Info.InputCount() > 0) {
    BadCall("Wrong number of parameters for " + m.Info.Name);
  }
  if (!FInstance) {
    auto instance = FEngine->Table->CreateInstance(FPeer);
    std::lock_guard<std::mutex> g(FInstanceLock);
    FInstance = std::move(instance);
  }
  DSInvoke(m, FInstance, *FEngine->Table, FPeer, values);
  if (values.Later()) {  // answered when the wait is over (Resume)
    FWaiting.reset(new TWaitingCall{handle, &m, std::move(values)});
    FWaits = true;
    return;
  }
  WriteOutputs(handle, m, values, out);
}

void TDSTcpSession::WriteOutputs(int handle, const TDSMethod& m, const TDSParams& values, std::string& out) {
  const auto& ps = m.Info.Params;
  bool outputs = false;
  for (const auto& p : ps) outputs |= p.Direction != TDSParamDirection::In;
  if (!outputs) {
    out += "{\"result\":[{\"rows\":[0]}]}";
    return;
  }
  TDSRowWriter w;
  for (size_t i = 0; i < ps.size(); ++i) {
    const TDSValue& v = values.Value(i);
    if (ps[i].Direction == TDSParamDirection::In || v.IsNull()) {
      w.Null();
      continue;
    }
    if (ps[i].Type == TDSParamType::Text || ps[i].Type == TDSParamType::Stream) {
      std::string bytes;
      if (ps[i].Type == TDSParamType::Text) bytes = DSEncodeText(v.AsText());
      else bytes.assign(v.AsStream().begin(), v.AsStream().end());
      size_t inlined = w.Bytes(bytes, ps[i].Type == TDSParamType::Text);
      if (inlined < bytes.size() && handle >= 0)
        FCommands[handle].Blobs[int(i)] = TBlobCursor{std::move(bytes), inlined};
      continue;
    }
    w.Value(v, ps[i].Type);
  }
  out += "{\"result\":[{\"rows\":[0]},";
  DSWriteData(out, int64_t(w.Row().size()), w.Row());
  out += "]}";
}

void TDSTcpSession::MoreBlob(const TDSNode& params, std::string& out) {
  int h = IntItem(params, 0);
  int ordinal = IntItem(params, 3);
  auto it = FCommands.find(h);
  if (it == FCommands.end()) BadCall("Invalid command handle " + std::to_string(h));
  auto b = it->second.Blobs.find(ordinal);
  if (b == it->second.Blobs.end()) BadCall("No more data for parameter " + std::to_string(ordinal));
  TBlobCursor& c = b->second;
  size_t n = std::min(kDSMaxInlineBytes, c.Bytes.size() - c.Pos);
  std::string_view chunk(c.Bytes.data() + c.Pos, n);
  c.Pos += n;
  bool last = c.Pos >= c.Bytes.size();
  out += "{\"result\":[";
  DSWriteData(out, last ? -int64_t(n) : int64_t(n), chunk);
  out += "]}";
  if (last) it->second.Blobs.erase(b);
}

std::string TDSTcpSession::GetDatabaseReply(int commandHandle) {
  std::string s = "{\"result\":[{\"rows\":[0]},";
  DSWriteData(s, 1, "\x60");
  s += ",{\"table\":[{\"fields\":[" + std::to_string(commandHandle) + ",false,1,0,true]},{\"columns\":[15";
  for (const TColumn& c : kDatabaseColumns) {
    s += ",[";
    DSWriteString(s, c.Name);
    s += ',' + std::to_string(c.Type) + ",0,0,0," + std::to_string(c.Size) + ",0,0]";
  }
  s += "]}]}]}";
  TDSRowWriter row;
  row.Bytes("\"", true);
  row.Bytes("\"", true);
  row.Int32(2147483647);
  for (int i = 0; i < 3; ++i) row.Boolean(false);
  row.Bytes("2008", true);
  row.Bytes("DataSnap", true);
  row.Bytes("\"", true);
  row.Bytes("\"", true);
  for (int i = 0; i < 4; ++i) row.Boolean(false);
  row.Null();
  DSWriteData(s, -int64_t(row.Row().size()), row.Row());
  return s;
}

}  // namespace vantrel
