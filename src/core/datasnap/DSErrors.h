#pragma once
// Error kinds of the remote-method layer. Their class names are the ones a Delphi client shows, so
// error handlers can tell them apart by ClassName():
//   TDBXError               the remote-method layer: an error the server reported for a call
//                           (message "Remote error: ..."), or a protocol/parse failure
//   EIdConnClosedGracefully the peer closed the connection
//   EIdSocketError          a socket failure: refused, reset, unreachable, unknown host ...
//   EIdReadTimeout          the peer gave no answer within the time the client waits
#include <string>

#include "core/base/Exceptions.h"

namespace vantrel {

class TDBXError : public Exception {
 public:
  // Error codes of the protocol's error objects.
  enum : int {
    ServerError = 1,
    ParseError = 2,
    BadCall = 3,
    MemberOutOfSequence = 4,
    ServiceError = 5,
    ProcedureNotFound = 7,
    InvalidOperation = 30,
    ServerMethodMissing = 105,
    AuthorizationFailed = 113
  };
  explicit TDBXError(const std::string& msg, int code = ServiceError) : Exception(msg), FErrorCode(code) {}
  std::string ClassName() const override { return "TDBXError"; }
  int ErrorCode() const { return FErrorCode; }

 private:
  int FErrorCode;
};

// A value the client fetches is longer than the client's bound (TDSClientConnection::SetMaxValueBytes).
class EDSValueTooLarge : public TDBXError {
 public:
  explicit EDSValueTooLarge(const std::string& msg) : TDBXError(msg, ParseError) {}
};

VANTREL_EXCEPTION_CLASS(EIdConnClosedGracefully, Exception)
VANTREL_EXCEPTION_CLASS(EIdSocketError, Exception)
class EIdReadTimeout : public Exception {
 public:
  EIdReadTimeout(const std::string& msg, int waitedMs) : Exception(msg), FWaitedMs(waitedMs) {}
  std::string ClassName() const override { return "EIdReadTimeout"; }
  int WaitedMs() const { return FWaitedMs; }  // how long the client waited for the answer

 private:
  int FWaitedMs;
};

}  // namespace vantrel
