#include "core/methods/ServerMethodsContract.h"

#include "core/methods/ServerMethodList.h"

namespace vantrel {

const char* const kServerMethodsClassName = "TdtmdlServerMethods";

namespace {

std::vector<TDSParamInfo> WithResult(std::vector<TDSParamInfo> params, TMethodResult result) {
  auto add = [&](TDSParamType t) { params.push_back({"ReturnParameter", t, TDSParamDirection::Return}); };
  switch (result) {
    case TMethodResult::NoResult: break;
    case TMethodResult::Text: add(TDSParamType::Text); break;
    case TMethodResult::Boolean: add(TDSParamType::Boolean); break;
    case TMethodResult::Int32: add(TDSParamType::Int32); break;
    case TMethodResult::Stream: add(TDSParamType::Stream); break;
  }
  return params;
}

std::vector<TDSMethodInfo> Build() {
#define VANTREL_CONTRACT_PARAM(Name, Type, Direction) \
  TDSParamInfo { #Name, TDSParamType::Type, TDSParamDirection::Direction }
#define VANTREL_CONTRACT_METHOD(Name, Params, Result, ...) \
  {#Name, WithResult({VANTREL_SERVER_METHOD_PARAMS(VANTREL_CONTRACT_PARAM, Params)}, TMethodResult::Result)},
  return {VANTREL_SERVER_METHODS(VANTREL_CONTRACT_METHOD)};
#undef VANTREL_CONTRACT_METHOD
#undef VANTREL_CONTRACT_PARAM
}

}  // namespace

const std::vector<TDSMethodInfo>& ServerMethodsContract() {
  static const std::vector<TDSMethodInfo> contract = Build();
  return contract;
}

}  // namespace vantrel
