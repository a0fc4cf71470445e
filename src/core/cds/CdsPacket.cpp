#include "core/cds/CdsPacket.h"

#include <cstring>

namespace vantrel::cds {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw EDBClient("Mismatch in datapacket: " + what); }

class TReader {
 public:
  explicit TReader(std::string_view d) : FData(d) {}
  size_t Pos() const { return FPos; }
  size_t Left() const { return FData.size() - FPos; }
  void Need(uint64_t n, const char* what) const {
    if (n > Left()) Fail(std::string("truncated ") + what);
  }
  uint64_t UInt(unsigned width, const char* what) {
    Need(width, what);
    uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= uint64_t((unsigned char)FData[FPos + i]) << (8 * i);
    FPos += width;
    return v;
  }
  uint8_t U8(const char* what) { return uint8_t(UInt(1, what)); }
  uint16_t U16(const char* what) { return uint16_t(UInt(2, what)); }
  uint32_t U32(const char* what) { return uint32_t(UInt(4, what)); }
  std::string Bytes(uint64_t n, const char* what) {
    Need(n, what);
    std::string s(FData.substr(FPos, size_t(n)));
    FPos += size_t(n);
    return s;
  }
  void Seek(size_t pos) {
    if (pos > FData.size()) Fail("offset beyond the end");
    FPos = pos;
  }

 private:
  std::string_view FData;
  size_t FPos = 0;
};

bool IsPrefixWidth(unsigned w) { return w == 1 || w == 2 || w == 4; }

TCdsProp ReadProp(TReader& r) {
  TCdsProp p;
  p.Name = r.Bytes(r.U8("property name"), "property name");
  p.Size = r.U16("property size");
  p.Type = r.U16("property type");
  if (p.Type & kArray) {
    p.Count = r.U32("property count");
    p.Data = r.Bytes(uint64_t(p.Count) * p.Size, "property array");
  } else if (p.Type & kVarying) {
    if (!IsPrefixWidth(p.Size)) Fail("property length width");
    p.Data = r.Bytes(r.UInt(p.Size, "property length"), "property value");
  } else {
    p.Data = r.Bytes(p.Size, "property value");
  }
  return p;
}

void WriteUInt(std::string& out, uint64_t v, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

void WriteName(std::string& out, const std::string& name) {
  if (name.size() > 255) Fail("name length");
  out.push_back(char(name.size()));
  out += name;
}

void WriteProp(std::string& out, const TCdsProp& p) {
  WriteName(out, p.Name);
  WriteUInt(out, p.Size, 2);
  WriteUInt(out, p.Type, 2);
  if (p.Type & kArray) {
    if (p.Data.size() != uint64_t(p.Count) * p.Size) Fail("array property size");
    WriteUInt(out, p.Count, 4);
  } else if (p.Type & kVarying) {
    if (!IsPrefixWidth(p.Size) || (p.Size < 4 && p.Data.size() >> (8 * p.Size))) Fail("property length");
    WriteUInt(out, p.Data.size(), p.Size);
  } else if (p.Data.size() != p.Size) {
    Fail("property size");
  }
  out += p.Data;
}

// Whether the decoder knows how to step over values of this field.
bool CanStepOver(const TCdsFieldDesc& f) {
  if (f.Type & (kArray | kComposite)) return false;
  switch (f.BaseType()) {
    case dsfldADT:
    case dsfldARRAY:
    case dsfldEMBEDDEDTBL:
    case dsfldREF: return false;
    default: return f.IsVarying() ? IsPrefixWidth(f.Size) : true;
  }
}

}  // namespace

TCdsProp TCdsProp::Int32(std::string name, int32_t v) {
  TCdsProp p{std::move(name), 4, dsfldINT, 0, {}};
  WriteUInt(p.Data, uint32_t(v), 4);
  return p;
}

TCdsProp TCdsProp::UInt16(std::string name, uint16_t v) {
  TCdsProp p{std::move(name), 2, dsfldUINT, 0, {}};
  WriteUInt(p.Data, v, 2);
  return p;
}

TCdsProp TCdsProp::Text(std::string name, std::string_view v) {
  TCdsProp p{std::move(name), 2, uint16_t(dsfldZSTRING | kVarying), 0, std::string(v)};
  p.Data.push_back('\0');
  return p;
}

namespace {
int64_t LoadInt(const char* p, unsigned width, bool isSigned) {
  uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i) v |= uint64_t((unsigned char)p[i]) << (8 * i);
  if (isSigned && width < 8 && (v >> (8 * width - 1)) & 1) v |= ~uint64_t(0) << (8 * width);
  return int64_t(v);
}
}  // namespace

std::optional<int64_t> TCdsProp::AsInteger() const {
  uint16_t base = Type & kTypeMask;
  if ((Type & (kArray | kVarying)) || (base != dsfldINT && base != dsfldUINT)) return std::nullopt;
  if (Size != 1 && Size != 2 && Size != 4 && Size != 8) return std::nullopt;
  if (Data.size() != Size) return std::nullopt;
  return LoadInt(Data.data(), Size, base == dsfldINT);
}

std::string TCdsProp::AsText() const {
  uint16_t base = Type & kTypeMask;
  if (Type & kArray) {
    std::string s;
    bool numeric = (base == dsfldINT || base == dsfldUINT) && (Size == 1 || Size == 2 || Size == 4 || Size == 8);
    for (uint32_t i = 0; numeric && i < Count; ++i) {
      if (i) s.push_back(' ');
      s += std::to_string(LoadInt(Data.data() + size_t(i) * Size, Size, base == dsfldINT));
    }
    return s;
  }
  if (auto v = AsInteger()) return std::to_string(*v);
  if (base == dsfldBOOL) return Data.find_first_not_of('\0') != std::string::npos ? "TRUE" : "FALSE";
  std::string s = Data;
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

const TCdsProp* TCdsFieldDesc::FindProp(std::string_view name) const {
  for (const auto& p : Props)
    if (p.Name == name) return &p;
  return nullptr;
}

int TCdsPacket::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < Fields.size(); ++i)
    if (Fields[i].Name == name) return int(i);
  return -1;
}

const TCdsProp* TCdsPacket::FindProp(std::string_view name) const {
  for (const auto& p : Props)
    if (p.Name == name) return &p;
  return nullptr;
}

TCdsPacket DecodePacket(std::string_view bytes) {
  TReader r(bytes);
  if (bytes.size() < kHeaderSize) Fail("too short");
  if (r.U32("signature") != kSignature) Fail("not a data packet");
  TCdsPacket pk;
  pk.Version = r.U32("version");
  if (pk.Version < 1 || pk.Version > 4) Fail("unsupported version");
  uint32_t headerSize = r.U32("header size");
  uint16_t fieldCount = r.U16("field count");
  uint32_t recordCount = r.U32("record count");
  uint32_t flags = r.U32("flags");
  uint16_t dataOffset = r.U16("data offset");
  if (headerSize < kHeaderSize) Fail("header size");
  r.Seek(headerSize);

  for (unsigned i = 0; i < fieldCount; ++i) {
    TCdsFieldDesc f;
    f.Name = r.Bytes(r.U8("field name"), "field name");
    f.Size = r.U16("field size");
    f.Type = r.U16("field type");
    f.Attrs = r.U16("field attributes");
    uint16_t propCount = r.U16("field property count");
    for (unsigned k = 0; k < propCount; ++k) f.Props.push_back(ReadProp(r));
    pk.Fields.push_back(std::move(f));
  }
  uint16_t dsPropCount = r.U16("property count");
  for (unsigned k = 0; k < dsPropCount; ++k) pk.Props.push_back(ReadProp(r));
  if ((flags & 2) && dataOffset != r.Pos()) Fail("data offset");

  if (recordCount == 0) return pk;
  for (const auto& f : pk.Fields)
    if (!CanStepOver(f)) Fail("unsupported type of field " + f.Name);
  const size_t blankBytes = (fieldCount + 3) / 4;
  if (uint64_t(recordCount) * (1 + blankBytes) > r.Left()) Fail("truncated records");
  pk.Records.reserve(recordCount);
  for (uint32_t n = 0; n < recordCount; ++n) {
    TCdsRecord rec;
    rec.Status = r.U8("record status");
    std::string blanks = r.Bytes(blankBytes, "null map");
    rec.Values.resize(fieldCount);
    for (unsigned i = 0; i < fieldCount; ++i) {
      const auto& f = pk.Fields[i];
      TCdsValue& v = rec.Values[i];
      v.Blank = uint8_t(((unsigned char)blanks[i / 4] >> ((i % 4) * 2)) & 3);
      if (v.Blank != kBlankValue) continue;
      uint64_t len = f.IsVarying() ? r.UInt(f.Size, "value length") : f.Size;
      v.Bytes = r.Bytes(len, "value");
    }
    pk.Records.push_back(std::move(rec));
  }
  return pk;
}

std::string EncodePacket(const TCdsPacket& pk) {
  if (pk.Fields.size() > 0xFFFF || pk.Props.size() > 0xFFFF) Fail("too many fields");
  std::string meta;
  for (const auto& f : pk.Fields) {
    WriteName(meta, f.Name);
    WriteUInt(meta, f.Size, 2);
    WriteUInt(meta, f.Type, 2);
    WriteUInt(meta, f.Attrs, 2);
    if (f.Props.size() > 0xFFFF) Fail("too many field properties");
    WriteUInt(meta, f.Props.size(), 2);
    for (const auto& p : f.Props) WriteProp(meta, p);
  }
  WriteUInt(meta, pk.Props.size(), 2);
  for (const auto& p : pk.Props) WriteProp(meta, p);
  const size_t dataOffset = kHeaderSize + meta.size();
  if (dataOffset > 0xFFFF) Fail("metadata too large");

  std::string out;
  WriteUInt(out, kSignature, 4);
  WriteUInt(out, pk.Version, 4);
  WriteUInt(out, kHeaderSize, 4);
  WriteUInt(out, pk.Fields.size(), 2);
  WriteUInt(out, pk.Records.size(), 4);
  WriteUInt(out, 3, 4);
  WriteUInt(out, dataOffset, 2);
  out += meta;

  const size_t blankBytes = (pk.Fields.size() + 3) / 4;
  for (const auto& rec : pk.Records) {
    if (rec.Values.size() != pk.Fields.size()) Fail("record width");
    out.push_back(char(rec.Status));
    std::string blanks(blankBytes, '\0');
    for (size_t i = 0; i < rec.Values.size(); ++i)
      blanks[i / 4] = char((unsigned char)blanks[i / 4] | ((rec.Values[i].Blank & 3) << ((i % 4) * 2)));
    out += blanks;
    for (size_t i = 0; i < rec.Values.size(); ++i) {
      const auto& f = pk.Fields[i];
      const auto& v = rec.Values[i];
      if (v.Blank != kBlankValue) continue;
      if (f.IsVarying()) {
        if (!IsPrefixWidth(f.Size) || (f.Size < 4 && v.Bytes.size() >> (8 * f.Size))) Fail("value length of " + f.Name);
        WriteUInt(out, v.Bytes.size(), f.Size);
      } else if (v.Bytes.size() != f.Size) {
        Fail("value size of " + f.Name);
      }
      out += v.Bytes;
    }
  }
  return out;
}

}  // namespace vantrel::cds
