#include "core/datasnap/DSRowCodec.h"

#include "core/base/Text.h"
#include "core/datasnap/DSErrors.h"

namespace vantrel {

std::string DSEncodeText(std::string_view utf8) {
  std::u16string w = Utf8ToUtf16(utf8);
  std::string out;
  out.reserve(w.size());
  size_t i = 0;
  for (; i < w.size() && w[i] < 0xFF; ++i) out.push_back(char(w[i]));
  if (i < w.size()) {
    out.push_back(char(0xFF));
    for (; i < w.size(); ++i) {
      out.push_back(char(w[i] >> 8));
      out.push_back(char(w[i] & 0xFF));
    }
  }
  return out;
}

std::string DSDecodeText(std::string_view bytes) {
  std::u16string w;
  size_t i = 0;
  for (; i < bytes.size() && uint8_t(bytes[i]) != 0xFF; ++i) w.push_back(char16_t(uint8_t(bytes[i])));
  if (i < bytes.size()) {
    ++i;
    if ((bytes.size() - i) % 2) throw TDBXError("Invalid text field", TDBXError::ParseError);
    for (; i < bytes.size(); i += 2) w.push_back(char16_t((uint8_t(bytes[i]) << 8) | uint8_t(bytes[i + 1])));
  }
  return Utf16ToUtf8(w);
}

void TDSRowWriter::Int32(int32_t v) {
  uint32_t mag = v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v);
  int len = mag == 0 ? 0 : mag <= 0xFF ? 1 : mag <= 0xFFFF ? 2 : mag <= 0xFFFFFF ? 3 : 4;
  FRow.push_back(char(0x20 | (v >= 0 ? 0x40 : 0) | len));
  for (int s = (len - 1) * 8; s >= 0; s -= 8) FRow.push_back(char((mag >> s) & 0xFF));
}

size_t TDSRowWriter::Bytes(std::string_view bytes, bool tinyAllowed) {
  if (tinyAllowed && bytes.size() <= 31) {
    FRow.push_back(char(0x20 | bytes.size()));
    FRow += bytes;
    return bytes.size();
  }
  if (bytes.empty()) {  // an empty stream
    FRow.push_back(char(0x20));
    return 0;
  }
  size_t n = std::min(bytes.size(), kDSMaxInlineBytes);
  FRow.push_back(char(n < bytes.size() ? 0x50 : 0x10));
  FRow.push_back(char(n >> 8));
  FRow.push_back(char(n & 0xFF));
  FRow.append(bytes.substr(0, n));
  return n;
}

void TDSRowWriter::Value(const TDSValue& v, TDSParamType type) {
  if (v.IsNull()) return Null();
  switch (type) {
    case TDSParamType::Boolean: return Boolean(v.AsBoolean());
    case TDSParamType::Int32: return Int32(v.AsInt32());
    case TDSParamType::Text: Bytes(DSEncodeText(v.AsText()), true); return;
    case TDSParamType::Stream: {
      const TBytes& b = v.AsStream();
      Bytes(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), false);
      return;
    }
  }
}

TDSRowField TDSRowReader::Next() {
  auto need = [&](size_t n) {
    if (FRow.size() - FPos < n) throw TDBXError("Truncated parameter row", TDBXError::ParseError);
  };
  need(1);
  TDSRowField f;
  f.Header = uint8_t(FRow[FPos++]);
  f.Positive = f.Header & 0x40;
  if (f.Header & 0x80) {
    f.IsNull = true;
    return f;
  }
  size_t len = 0;
  if (f.Header & 0x20) {
    len = f.Header & 0x1F;
  } else if (f.Header & 0x10) {
    need(2);
    len = (size_t(uint8_t(FRow[FPos])) << 8) | uint8_t(FRow[FPos + 1]);
    FPos += 2;
    f.More = f.Positive;
  } else if (f.Header & 0x08) {
    need(4);
    FPos += 4;  // length of a value that is not inline
    f.More = true;
    return f;
  } else {
    throw TDBXError("Unknown field header " + std::to_string(f.Header), TDBXError::ParseError);
  }
  need(len);
  f.Bytes.assign(FRow.substr(FPos, len));
  FPos += len;
  return f;
}

TDSValue DSFieldValue(const TDSRowField& f, TDSParamType type) {
  if (f.IsNull) return TDSValue::Null();
  if (f.More) throw TDBXError("Parameter value too large", TDBXError::BadCall);
  bool tiny = f.Header & 0x20;
  switch (type) {
    case TDSParamType::Boolean:
      if (!tiny || !f.Bytes.empty()) break;
      return TDSValue::FromBoolean(f.Positive);
    case TDSParamType::Int32: {
      if (!tiny || f.Bytes.size() > 4) break;
      uint32_t mag = 0;
      for (char c : f.Bytes) mag = (mag << 8) | uint8_t(c);
      if (f.Positive) {
        if (mag > 0x7FFFFFFFu) break;
        return TDSValue::FromInt32(int32_t(mag));
      }
      if (mag > 0x80000000u) break;
      return TDSValue::FromInt32(int32_t(uint32_t(0) - mag));
    }
    case TDSParamType::Text:
      if (tiny && f.Positive) break;
      return TDSValue::FromText(DSDecodeText(f.Bytes));
    case TDSParamType::Stream:
      if (tiny && f.Positive) break;
      return TDSValue::FromStream(TBytes(f.Bytes.begin(), f.Bytes.end()));
  }
  throw TDBXError(std::string("Parameter value is not ") + DSParamTypeName(type), TDBXError::BadCall);
}

}  // namespace vantrel
