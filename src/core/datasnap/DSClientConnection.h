#pragma once
// Client side of the TCP (DBX JSON stream) protocol: one connection, and prepared commands on it.
// Open speaks like the platform's own driver: filter query, connect with the connection
// parameters, the GetDatabase metadata request. A command is prepared once and executed any
// number of times; output values (var parameters, results) are read back by position after each
// execution and stay valid until the next execution of the same command.
//
// Failures are exceptions (DSErrors.h): TDBXError for an error the server reported (its message is
// the server's "Remote error: ..." text) or a broken reply, EIdConnClosedGracefully when the server
// closed the connection, EIdSocketError for socket failures (refused, reset, unknown host...),
// EIdReadTimeout when the server gave no answer within the answer time-out (SetAnswerTimeouts).
// The socket sends TCP keep-alive probes, so a peer that vanished from the network is noticed.
// One thread at a time per connection.
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/datasnap/DSMethodTable.h"
#include "core/datasnap/DSValue.h"

namespace vantrel {

struct TDSNode;
class TDSClientCommand;

inline constexpr size_t kDSMaxClientValueBytes = 256u * 1024 * 1024;

class TDSClientConnection {
 public:
  TDSClientConnection();
  ~TDSClientConnection();
  TDSClientConnection(const TDSClientConnection&) = delete;
  TDSClientConnection& operator=(const TDSClientConnection&) = delete;

  // Connection parameters sent with connect; HostName and Port decide where Open connects.
  std::map<std::string, std::string>& Params() { return FParams; }
  std::string Param(const std::string& name) const;
  void Open();
  // The longest wait for the server: openMs for each step of opening (connect, handshake, connect
  // request, metadata), callMs for each answer after that; 0 waits without end (the default). A wait
  // that runs out closes the connection and fails with EIdReadTimeout.
  void SetAnswerTimeouts(int openMs, int callMs);
  // The longest value (text or stream) a call may bring back, kDSMaxClientValueBytes unless set; a
  // longer one fails with EDSValueTooLarge once the bound is passed, and the connection goes on.
  void SetMaxValueBytes(size_t bytes) { FMaxValueBytes = bytes; }
  size_t MaxValueBytes() const { return FMaxValueBytes; }
  // Sends disconnect (errors ignored) and closes the socket. Commands made on this connection
  // become unusable.
  void Close();
  bool Connected() const;

  // Prepares "Class.Method" as a server-method command.
  std::unique_ptr<TDSClientCommand> PrepareServerMethod(const std::string& commandText);

  // One request/reply exchange (internal to the client; used by commands and tests).
  TDSNode Exchange(const std::string& request);
  void Send(const std::string& request);  // a request without a reply (flushed)

 private:
  friend class TDSClientCommand;
  TDSNode ReadReply();
  void Write(const std::string& bytes);
  int WaitMs() const;  // the answer time-out of the current step
  [[noreturn]] void Fail(const std::error_code& ec, bool ranOut);
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  std::map<std::string, std::string> FParams;
  int FOpenTimeoutMs = 0;
  int FCallTimeoutMs = 0;
  size_t FMaxValueBytes = kDSMaxClientValueBytes;
  std::string FPending;                                    // an unflushed request that goes out with the next one
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);  // commands check it before touching this
};

// A command may outlive its connection; it is then unusable (Execute throws TDBXError).
class TDSClientCommand {
 public:
  ~TDSClientCommand();  // closes the command on the server while the connection is open
  const std::vector<TDSParamInfo>& Params() const { return FParams; }
  int Handle() const { return FHandle; }
  void SetValue(size_t i, TDSValue v);
  void SetText(size_t i, const std::string& s) { SetValue(i, TDSValue::FromText(s)); }
  void SetBoolean(size_t i, bool b) { SetValue(i, TDSValue::FromBoolean(b)); }
  void SetInt32(size_t i, int32_t v) { SetValue(i, TDSValue::FromInt32(v)); }
  void Execute();
  const TDSValue& Value(size_t i) const;

 private:
  friend class TDSClientConnection;
  TDSClientCommand(TDSClientConnection& c, int handle, std::vector<TDSParamInfo> params, uint64_t generation);
  bool Usable() const;
  TDSClientConnection* FConnection;
  std::weak_ptr<int> FConnectionAlive;
  int FHandle;
  std::vector<TDSParamInfo> FParams;
  std::vector<TDSValue> FValues;
  uint64_t FGeneration;
};

}  // namespace vantrel
