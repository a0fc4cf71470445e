#pragma once
// The binary parameter row: one field per parameter, each led by a header byte.
//   0x80 null, 0x40 positive / more follows, 0x20 tiny (length in the low 5 bits),
//   0x10 big (2-byte big-endian length follows), 0x08 blob header (4-byte length, data not inline).
// Texts are encoded as Latin-1 bytes until the first UTF-16 unit >= 0xFF, then 0xFF and every
// following unit as 2 big-endian bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/datasnap/DSValue.h"

namespace vantrel {

constexpr size_t kDSMaxInlineBytes = 65535;

// Text (UTF-8) to its field bytes and back.
std::string DSEncodeText(std::string_view utf8);
std::string DSDecodeText(std::string_view bytes);

class TDSRowWriter {
 public:
  void Null() { FRow.push_back(char(0xC0)); }
  void Boolean(bool b) { FRow.push_back(char(b ? 0x60 : 0x20)); }
  void Int32(int32_t v);
  // Text or stream bytes. Up to kDSMaxInlineBytes go inline; of longer ones the first
  // kDSMaxInlineBytes go inline with "more follows" and the caller serves the rest.
  // Returns the number of bytes written inline.
  size_t Bytes(std::string_view bytes, bool tinyAllowed);
  void Value(const TDSValue& v, TDSParamType type);
  const std::string& Row() const { return FRow; }

 private:
  std::string FRow;
};

struct TDSRowField {
  bool IsNull = false;
  uint8_t Header = 0;
  std::string Bytes;      // inline bytes
  bool More = false;      // the value continues (fetched with more_blob)
  bool Positive = false;  // the 0x40 bit
};

class TDSRowReader {
 public:
  explicit TDSRowReader(std::string_view row) : FRow(row) {}
  bool AtEnd() const { return FPos >= FRow.size(); }
  // Throws TDBXError on a truncated or unknown field.
  TDSRowField Next();

 private:
  std::string_view FRow;
  size_t FPos = 0;
};

// A complete field as a value of the declared type (throws TDBXError on a mismatch).
TDSValue DSFieldValue(const TDSRowField& f, TDSParamType type);

}  // namespace vantrel
