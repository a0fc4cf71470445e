#pragma once
// TdtmdlServerMethodsClient: the typed client of the remote method set, one member function per
// method of the list (ServerMethodList.h) with its parameters and result: text parameters as
// const std::string& (a var text as std::string&, handed back), Boolean as bool; results void, bool,
// int, std::string, or a stream as const TBytes* (the stream belongs to the client: valid until the
// next call of the same method on this client or its release; nullptr when the server sent none).
// Each method prepares its command on first use ("TdtmdlServerMethods.<Method>") and reuses it
// afterwards. Calls block until the server answers. Errors: see DSClientConnection.h (TDBXError
// carries the server's message, EIdConnClosedGracefully / EIdSocketError for the connection).
#include <array>
#include <memory>
#include <string>

#include "core/datasnap/DSClientConnection.h"
#include "core/methods/ServerMethodList.h"

namespace vantrel {

template <TDSParamType Type, TDSParamDirection Direction>
struct TServerMethodArg;
template <>
struct TServerMethodArg<TDSParamType::Text, TDSParamDirection::In> {
  using Type = const std::string&;
};
template <>
struct TServerMethodArg<TDSParamType::Text, TDSParamDirection::InOut> {
  using Type = std::string&;
};
template <>
struct TServerMethodArg<TDSParamType::Boolean, TDSParamDirection::In> {
  using Type = bool;
};

template <TMethodResult Result>
struct TServerMethodReturn;
template <>
struct TServerMethodReturn<TMethodResult::NoResult> {
  using Type = void;
};
template <>
struct TServerMethodReturn<TMethodResult::Text> {
  using Type = std::string;
};
template <>
struct TServerMethodReturn<TMethodResult::Boolean> {
  using Type = bool;
};
template <>
struct TServerMethodReturn<TMethodResult::Int32> {
  using Type = int;
};
template <>
struct TServerMethodReturn<TMethodResult::Stream> {
  using Type = const TBytes*;
};

#define VANTREL_CLIENT_PARAM(Name, ParamType, Direction) \
  TServerMethodArg<TDSParamType::ParamType, TDSParamDirection::Direction>::Type Name
#define VANTREL_CLIENT_SIGNATURE(Scope, Name, Params, Result)  \
  TServerMethodReturn<TMethodResult::Result>::Type Scope Name( \
      VANTREL_SERVER_METHOD_PARAMS(VANTREL_CLIENT_PARAM, Params))

class TdtmdlServerMethodsClient {
 public:
  // connection: open, and outliving this client. instanceOwner: stream results belong to the client
  // (the only mode offered; the flag is kept for the callers that pass it).
  explicit TdtmdlServerMethodsClient(TDSClientConnection& connection, bool instanceOwner = true);
  ~TdtmdlServerMethodsClient();
  TdtmdlServerMethodsClient(const TdtmdlServerMethodsClient&) = delete;
  TdtmdlServerMethodsClient& operator=(const TdtmdlServerMethodsClient&) = delete;

#define VANTREL_CLIENT_DECLARE(Name, Params, Result, ...) VANTREL_CLIENT_SIGNATURE(, Name, Params, Result);
  VANTREL_SERVER_METHODS(VANTREL_CLIENT_DECLARE)
#undef VANTREL_CLIENT_DECLARE

  bool InstanceOwner() const { return FInstanceOwner; }

 private:
  // Sets the arguments by position, runs the method, hands back the var ones and reads the result
  // (the position after the arguments).
  template <TMethodResult Result, TServerMethodId id, class... TArgs>
  typename TServerMethodReturn<Result>::Type Call(TArgs&... args);
  TDSClientCommand& Prepared(TServerMethodId id);

  TDSClientConnection& FConnection;
  bool FInstanceOwner;
  std::array<std::unique_ptr<TDSClientCommand>, ServerMethodCount> FCommands;
  std::array<TBytes, ServerMethodCount> FStreams;
};

}  // namespace vantrel
