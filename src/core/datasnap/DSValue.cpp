#include "core/datasnap/DSValue.h"

#include "core/datasnap/DSErrors.h"

namespace vantrel {

int DSDataTypeCode(TDSParamType t) {
  switch (t) {
    case TDSParamType::Text: return 26;  // WideString
    case TDSParamType::Boolean: return 4;
    case TDSParamType::Int32: return 6;
    case TDSParamType::Stream: return 33;  // BinaryBlob
  }
  return 0;
}

int DSSubTypeCode(TDSParamType t) { return t == TDSParamType::Stream ? 40 : 0; }

const char* DSParamTypeName(TDSParamType t) {
  switch (t) {
    case TDSParamType::Text: return "text";
    case TDSParamType::Boolean: return "Boolean";
    case TDSParamType::Int32: return "integer";
    case TDSParamType::Stream: return "stream";
  }
  return "?";
}

TDSValue TDSValue::FromBoolean(bool b) {
  TDSValue v;
  v.FKind = TKind::Boolean;
  v.FBool = b;
  return v;
}

TDSValue TDSValue::FromInt32(int32_t i) {
  TDSValue v;
  v.FKind = TKind::Int32;
  v.FInt = i;
  return v;
}

TDSValue TDSValue::FromText(std::string utf8) {
  TDSValue v;
  v.FKind = TKind::Text;
  v.FText = std::move(utf8);
  return v;
}

TDSValue TDSValue::FromStream(TBytes bytes) {
  TDSValue v;
  v.FKind = TKind::Stream;
  v.FBytes = std::move(bytes);
  return v;
}

namespace {
void CheckKind(TDSValue::TKind have, TDSValue::TKind want, const char* what) {
  if (have != want && have != TDSValue::TKind::Null)
    throw TDBXError(std::string("Parameter value is not ") + what, TDBXError::BadCall);
}
}  // namespace

bool TDSValue::AsBoolean() const {
  CheckKind(FKind, TKind::Boolean, "a Boolean");
  return FBool;
}

int32_t TDSValue::AsInt32() const {
  CheckKind(FKind, TKind::Int32, "an integer");
  return FInt;
}

const std::string& TDSValue::AsText() const {
  CheckKind(FKind, TKind::Text, "a text");
  return FText;
}

const TBytes& TDSValue::AsStream() const {
  CheckKind(FKind, TKind::Stream, "a stream");
  return FBytes;
}

}  // namespace vantrel
