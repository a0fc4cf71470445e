#include "core/cds/CustomCommandsPacket.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "core/base/Text.h"
#include "core/cds/AnsiText.h"
#include "core/cds/CdsXml.h"

namespace vantrel {
namespace {

using namespace cds;

TCdsFieldDesc IntField(const char* name) { return {name, 4, dsfldINT, 0, {}}; }
TCdsFieldDesc BoolField(const char* name) { return {name, 2, dsfldBOOL, 0, {}}; }
TCdsFieldDesc StringField(const char* name, int width) {
  return {name, 1, uint16_t(dsfldZSTRING | kVarying), 0, {TCdsProp::UInt16("WIDTH", uint16_t(width))}};
}

std::vector<TCdsFieldDesc> Schema() {
  TCdsFieldDesc id = IntField("ID");
  id.Attrs = faReadonly;
  id.Props.push_back(TCdsProp::Text("SUBTYPE", "Autoinc"));
  return {id,
          StringField("ButtonText", kButtonTextWidth),
          StringField("Command", kCommandWidth),
          BoolField("RequiresInput"),
          StringField("DefaultInput", kDefaultInputWidth),
          IntField("Sequence"),
          BoolField("ConfirmCommand")};
}

TCdsValue IntValue(int32_t v) {
  TCdsValue r{kBlankValue, {}};
  for (int i = 0; i < 4; ++i) r.Bytes.push_back(char((uint32_t(v) >> (8 * i)) & 0xFF));
  return r;
}
TCdsValue BoolValue(bool v) { return {kBlankValue, std::string(v ? "\x01\x00" : "\x00\x00", 2)}; }
TCdsValue TextValue(const std::string& utf8, const char* name, int width) {
  if (utf8.empty()) return {kBlankNull, {}};
  std::string ansi = cds::Utf8ToAnsi(utf8);
  if (ansi.size() > size_t(width))
    throw EDBClient("Text of field " + std::string(name) + " longer than " + std::to_string(width) + " characters");
  return {kBlankValue, ansi};
}

// Reading: one field of the packet, located by name.
struct TColumn {
  int Index = -1;
  const TCdsFieldDesc* Field = nullptr;
};

TColumn Find(const TCdsPacket& pk, const char* name) {
  for (size_t i = 0; i < pk.Fields.size(); ++i)
    if (SameText(pk.Fields[i].Name, name)) return {int(i), &pk.Fields[i]};
  return {};
}

const TCdsValue* ValueOf(const TCdsRecord& rec, const TColumn& c) {
  if (c.Index < 0 || rec.Values[c.Index].Blank != kBlankValue) return nullptr;
  return &rec.Values[c.Index];
}

[[noreturn]] void TypeMismatch(const TCdsFieldDesc& f) { throw EDBClient("Type mismatch for field '" + f.Name + "'"); }

std::optional<int64_t> ReadInt(const TCdsRecord& rec, const TColumn& c) {
  const TCdsValue* v = ValueOf(rec, c);
  if (!v) return std::nullopt;
  uint16_t t = c.Field->BaseType();
  if ((t != dsfldINT && t != dsfldUINT) || c.Field->IsVarying() || v->Bytes.empty() || v->Bytes.size() > 8)
    TypeMismatch(*c.Field);
  TCdsProp tmp{"", uint16_t(v->Bytes.size()), t, 0, v->Bytes};
  auto n = tmp.AsInteger();
  if (!n) TypeMismatch(*c.Field);
  return n;
}

bool ReadBool(const TCdsRecord& rec, const TColumn& c) {
  const TCdsValue* v = ValueOf(rec, c);
  if (!v) return false;
  if (c.Field->BaseType() != dsfldBOOL && c.Field->BaseType() != dsfldINT && c.Field->BaseType() != dsfldUINT)
    TypeMismatch(*c.Field);
  return v->Bytes.find_first_not_of('\0') != std::string::npos;
}

std::string ReadText(const TCdsRecord& rec, const TColumn& c) {
  const TCdsValue* v = ValueOf(rec, c);
  if (!v) return {};
  if (c.Field->BaseType() == dsfldZSTRING) {
    std::string s = v->Bytes;
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return cds::AnsiToUtf8(s);
  }
  if (c.Field->BaseType() == dsfldUNICODE) {
    std::u16string w;
    for (size_t i = 0; i + 1 < v->Bytes.size(); i += 2)
      w.push_back(char16_t((unsigned char)v->Bytes[i] | ((unsigned char)v->Bytes[i + 1] << 8)));
    while (!w.empty() && w.back() == 0) w.pop_back();
    return Utf16ToUtf8(w);
  }
  TypeMismatch(*c.Field);
}

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

std::string FitToWidth(std::string_view utf8, int width) {
  std::string ansi = cds::Utf8ToAnsi(utf8);
  if (ansi.size() > size_t(width)) ansi.resize(size_t(width));
  // The reader drops trailing NULs (fixed-width padding), so a cut must not end in one either.
  while (!ansi.empty() && ansi.back() == '\0') ansi.pop_back();
  return cds::AnsiToUtf8(ansi);
}

cds::TCdsPacket CustomCommandsToPacket(const TCustomCommandList& list) {
  TCdsPacket pk;
  pk.Fields = Schema();
  pk.Props.push_back(TCdsProp::Int32("AUTOINCVALUE", list.NextID));
  for (const auto& r : list.Rows) {
    TCdsRecord rec;
    rec.Values = {IntValue(r.ID),
                  TextValue(r.ButtonText, "ButtonText", kButtonTextWidth),
                  TextValue(r.Command, "Command", kCommandWidth),
                  BoolValue(r.RequiresInput),
                  TextValue(r.DefaultInput, "DefaultInput", kDefaultInputWidth),
                  IntValue(r.Sequence),
                  BoolValue(r.ConfirmCommand)};
    pk.Records.push_back(std::move(rec));
  }
  return pk;
}

std::string WriteCustomCommands(const TCustomCommandList& list) { return EncodePacket(CustomCommandsToPacket(list)); }

std::string CustomCommandsToXml(const TCustomCommandList& list) { return PacketToXml(CustomCommandsToPacket(list)); }

TCustomCommandList ReadCustomCommands(std::string_view bytes) {
  TCdsPacket pk = DecodePacket(bytes);
  TColumn id = Find(pk, "ID"), text = Find(pk, "ButtonText"), cmd = Find(pk, "Command"),
          req = Find(pk, "RequiresInput"), def = Find(pk, "DefaultInput"), seq = Find(pk, "Sequence"),
          conf = Find(pk, "ConfirmCommand");
  TCustomCommandList list;
  std::vector<size_t> withoutID;
  int64_t maxID = 0;
  for (const auto& rec : pk.Records) {
    if (!rec.IsCurrent()) continue;
    TCustomCommand c;
    auto idValue = ReadInt(rec, id);
    if (idValue) {
      c.ID = Clamp32(*idValue);
      maxID = std::max<int64_t>(maxID, c.ID);
    } else {
      withoutID.push_back(list.Rows.size());
    }
    c.ButtonText = ReadText(rec, text);
    c.Command = ReadText(rec, cmd);
    c.RequiresInput = ReadBool(rec, req);
    c.DefaultInput = ReadText(rec, def);
    c.Sequence = Clamp32(ReadInt(rec, seq).value_or(0));
    c.ConfirmCommand = ReadBool(rec, conf);
    list.Rows.push_back(std::move(c));
  }
  int64_t next = maxID + 1;
  if (const TCdsProp* p = pk.FindProp("AUTOINCVALUE"))
    if (auto v = p->AsInteger()) next = std::max(next, *v);
  for (size_t i : withoutID) list.Rows[i].ID = Clamp32(next++);
  list.NextID = Clamp32(next);
  return list;
}

}  // namespace vantrel
