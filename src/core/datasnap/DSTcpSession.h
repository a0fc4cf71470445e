#pragma once
// One client connection of the TCP (DBX JSON stream) protocol, independent of the socket: bytes in,
// reply bytes out. Handles the filter handshake (and clients that start without it), connect, the
// GetDatabase metadata request, prepare/execute with the binary parameter row, more_blob,
// command_close, reader_close and disconnect. Requests run one after the other on the caller's
// thread, with this connection's instance of the served class.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/datasnap/DSEngine.h"
#include "core/datasnap/DSWireJson.h"

namespace vantrel {

class TDSTcpSession {
 public:
  // info: the connection's kind and address (its notices, and the peer of its instance); userAgent:
  // the client's User-Agent header when the stream comes over HTTP.
  TDSTcpSession(std::shared_ptr<const TDSEngine> engine, TDSConnectionEvent info, std::string_view userAgent = {});
  ~TDSTcpSession();
  TDSTcpSession(const TDSTcpSession&) = delete;
  TDSTcpSession& operator=(const TDSTcpSession&) = delete;

  // Takes received bytes, runs every request they complete and appends the replies to out.
  // Returns false when the connection is to be closed once out is written (disconnect, or bytes
  // that break the stream). complete (may be empty) runs once before the first request the bytes
  // complete is run: from then on the request is no longer arriving, however long its call takes.
  bool Receive(const uint8_t* p, size_t n, std::string& out, const std::function<void()>& complete = {});
  // Sets what the connection holds for its client in the engine's budget: the request that has begun,
  // the stream rests it may still fetch and outputBytes of replies not yet taken (the owner calls it
  // again as the client takes them). False when the budget has no room (the connection is to close).
  bool Hold(size_t outputBytes);
  // Part of a request has arrived but not its end.
  bool InMessage() const { return FHandshakeBytes > 0 || FFramer.InMessage(); }
  // The wait of a deferred call (DSMethodTable.h) the connection's requests wait for; null when none.
  // Until its answer, Receive only takes bytes; once the wait is over, the owner calls Resume on the
  // connection's thread.
  std::shared_ptr<TDSLater> Waiting() const { return FWaiting ? FWaiting->Values.Later() : nullptr; }
  // Whether a deferred call waits; any thread.
  bool Waits() const { return FWaits.load(); }
  // Answers the deferred call whose wait is over and runs the requests that came after it, as Receive.
  bool Resume(std::string& out);
  // Frees the instance and reports the disconnect with its reason (once; the destructor ends with
  // ServerClosed).
  void End(TDSEndReason why);
  // The client asked to disconnect (Receive returned false for that rather than for bad bytes).
  bool ClientDisconnected() const { return FDisconnected; }
  // Whether the connection's instance is pinned (TDSMethodInstance::Pinned); not during a call.
  bool Pinned() const { return FInstance && FInstance->Pinned(); }
  // Who the connection's calls said it is (TDSMethodInstance::ClientId); empty before its first call
  // and once ended. Any thread, also during a call.
  std::string ClientId() const;

  // Reply texts of the protocol (also used by tests and the client).
  static std::string ErrorReply(const std::string& className, int code, const std::string& message);
  static std::string GetDatabaseReply(int commandHandle);

 private:
  struct TBlobCursor {
    std::string Bytes;
    size_t Pos = 0;
  };
  struct TCommand {
    const TDSMethod* Method = nullptr;  // nullptr: the metadata command
    std::map<int, TBlobCursor> Blobs;   // by parameter ordinal
  };
  struct TWaitingCall {
    int Handle;
    const TDSMethod* Method;
    TDSParams Values;
  };
  bool RunRequests(std::string& out);
  bool Handle(const TDSNode& msg, std::string& out);
  template <class F>
  void Answering(std::string& out, F f);
  void WriteOutputs(int handle, const TDSMethod& m, const TDSParams& values, std::string& out);
  void Connect(std::string& out);
  void Prepare(const TDSNode& params, std::string& out);
  void Execute(const TDSNode& params, std::string& out);
  void RunMethod(int handle, const TDSMethod& m, const std::string* row, std::string& out);
  void MoreBlob(const TDSNode& params, std::string& out);
  int AllocateHandle();

  std::shared_ptr<const TDSEngine> FEngine;
  TDSConnectionEvent FInfo;
  TDSPeer FPeer;
  TDSMessageFramer FFramer;
  TDSHeldBytes FHeld;
  int FHandshakeBytes = 0;
  bool FStarted = false;
  bool FConnected = false;
  bool FEnded = false;
  bool FDisconnected = false;
  std::map<int, TCommand> FCommands;
  std::unique_ptr<TWaitingCall> FWaiting;  // a deferred call, until its answer
  std::atomic<bool> FWaits{false};
  mutable std::mutex FInstanceLock;  // FInstance's creation and end, against ClientId
  std::unique_ptr<TDSMethodInstance> FInstance;
};

}  // namespace vantrel
