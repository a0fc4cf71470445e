#pragma once
// Values carried by remote-method parameters: NULL, Boolean, 32-bit integer, text (UTF-8) and
// byte streams.
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

using TBytes = std::vector<uint8_t>;

enum class TDSParamType { Text, Boolean, Int32, Stream };
// Directions as numbered on the wire.
enum class TDSParamDirection { In = 1, Out = 2, InOut = 3, Return = 4 };

// Wire type and subtype codes of each parameter type.
int DSDataTypeCode(TDSParamType t);
int DSSubTypeCode(TDSParamType t);
const char* DSParamTypeName(TDSParamType t);

class TDSValue {
 public:
  enum class TKind { Null, Boolean, Int32, Text, Stream };

  TDSValue() = default;
  static TDSValue Null() { return TDSValue(); }
  static TDSValue FromBoolean(bool b);
  static TDSValue FromInt32(int32_t i);
  static TDSValue FromText(std::string utf8);
  static TDSValue FromStream(TBytes bytes);

  TKind Kind() const { return FKind; }
  bool IsNull() const { return FKind == TKind::Null; }
  // Typed reads; a NULL reads as false / 0 / "" / empty stream. A value of another kind throws.
  bool AsBoolean() const;
  int32_t AsInt32() const;
  const std::string& AsText() const;
  const TBytes& AsStream() const;

  bool operator==(const TDSValue& o) const = default;

 private:
  TKind FKind = TKind::Null;
  bool FBool = false;
  int32_t FInt = 0;
  std::string FText;
  TBytes FBytes;
};

}  // namespace vantrel
