#include "core/methods/ServerProxyMethods.h"

#include "core/methods/ServerMethodsContract.h"

namespace vantrel {

namespace {

void SetArg(TDSClientCommand& c, size_t i, const std::string& s) { c.SetText(i, s); }
void SetArg(TDSClientCommand& c, size_t i, bool b) { c.SetBoolean(i, b); }
// A var text comes back with the result; in values stay as they are.
void HandBack(const TDSClientCommand& c, size_t i, std::string& s) { s = c.Value(i).AsText(); }
template <class T>
void HandBack(const TDSClientCommand&, size_t, const T&) {}

}  // namespace

TdtmdlServerMethodsClient::TdtmdlServerMethodsClient(TDSClientConnection& connection, bool instanceOwner)
    : FConnection(connection), FInstanceOwner(instanceOwner) {}

TdtmdlServerMethodsClient::~TdtmdlServerMethodsClient() = default;

TDSClientCommand& TdtmdlServerMethodsClient::Prepared(TServerMethodId id) {
  std::unique_ptr<TDSClientCommand>& c = FCommands[size_t(id)];
  if (!c)
    c = FConnection.PrepareServerMethod(std::string(kServerMethodsClassName) + "." + ServerMethodNames[size_t(id)]);
  return *c;
}

template <TMethodResult Result, TServerMethodId id, class... TArgs>
typename TServerMethodReturn<Result>::Type TdtmdlServerMethodsClient::Call(TArgs&... args) {
  TDSClientCommand& c = Prepared(id);
  TBytes& stream = FStreams[size_t(id)];
  if constexpr (Result == TMethodResult::Stream) stream.clear();
  size_t i = 0;
  (SetArg(c, i++, args), ...);
  c.Execute();
  i = 0;
  (HandBack(c, i++, args), ...);
  if constexpr (Result != TMethodResult::NoResult) {
    const TDSValue& result = c.Value(sizeof...(TArgs));
    if constexpr (Result == TMethodResult::Text) return result.AsText();
    else if constexpr (Result == TMethodResult::Boolean) return result.AsBoolean();
    else if constexpr (Result == TMethodResult::Int32) return result.AsInt32();
    else {
      if (result.IsNull()) return nullptr;
      stream = result.AsStream();
      return &stream;
    }
  }
}

#define VANTREL_CLIENT_ARG(Name, ParamType, Direction) Name
#define VANTREL_CLIENT_DEFINE(Name, Params, Result, ...)                        \
  VANTREL_CLIENT_SIGNATURE(TdtmdlServerMethodsClient::, Name, Params, Result) { \
    return Call<TMethodResult::Result, TServerMethodId::Name>(                  \
        VANTREL_SERVER_METHOD_PARAMS(VANTREL_CLIENT_ARG, Params));              \
  }
VANTREL_SERVER_METHODS(VANTREL_CLIENT_DEFINE)
#undef VANTREL_CLIENT_DEFINE
#undef VANTREL_CLIENT_ARG

}  // namespace vantrel
