#pragma once
// ClientDataSet data packets in their binary form: the generic packet model, a tolerant decoder and
// the encoder. Everything little-endian; names are single-byte strings.
//
//   header (24 bytes) | field descriptors | u16 property count | data-set properties | records
//   record = u8 status | 2 bits per field (0 value follows, 1 NULL, 2 no value) | values
//
// The decoder accepts any field order, skips properties it does not know (generically, by their
// size/type), and checks every length against the end of the data: a damaged packet raises
// EDBClient and never reads outside the buffer. Field types whose values it cannot step over
// (nested tables, ADT, arrays) are refused when the packet holds records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Exceptions.h"

namespace vantrel {

// A data packet that cannot be read (or written).
VANTREL_EXCEPTION_CLASS(EDBClient, Exception)

namespace cds {

constexpr uint32_t kSignature = 0xBDE01996;
constexpr uint32_t kHeaderSize = 24;

// Base field types (low 6 bits of a type word) and the type flags.
enum : uint16_t {
  dsfldINT = 1,
  dsfldUINT = 2,
  dsfldBOOL = 3,
  dsfldFLOAT = 4,
  dsfldBCD = 5,
  dsfldDATE = 6,
  dsfldTIME = 7,
  dsfldTIMESTAMP = 8,
  dsfldZSTRING = 9,
  dsfldUNICODE = 10,
  dsfldBYTES = 11,
  dsfldADT = 12,
  dsfldARRAY = 13,
  dsfldEMBEDDEDTBL = 14,
  dsfldREF = 15,
};
constexpr uint16_t kTypeMask = 0x3F;
constexpr uint16_t kVarying = 0x40;
constexpr uint16_t kArray = 0x80;
constexpr uint16_t kComposite = 0x0100;

// Field attribute bits.
enum : uint16_t { faHidden = 0x01, faReadonly = 0x02, faRequired = 0x04, faLink = 0x08, faUnNamed = 0x10 };

// Record status bits; a record is a current row when none of kNotCurrent is set.
enum : uint8_t { dsRecOrg = 0x01, dsRecDeleted = 0x02, dsRecNew = 0x04, dsRecModified = 0x08, dsUnused = 0x20 };
constexpr uint8_t kNotCurrent = dsRecOrg | dsRecDeleted | dsUnused;

// Null-map codes of one field in a record.
enum : uint8_t { kBlankValue = 0, kBlankNull = 1, kBlankNotChanged = 2 };

// A field or data-set property. Data holds the value bytes: for a fixed type Size bytes; for a
// varying type the bytes after the length prefix (a string's trailing NUL included); for an array
// Count elements of Size bytes.
struct TCdsProp {
  std::string Name;
  uint16_t Size = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  std::string Data;

  static TCdsProp Int32(std::string name, int32_t v);
  static TCdsProp UInt16(std::string name, uint16_t v);
  static TCdsProp Text(std::string name, std::string_view v);  // adds the NUL
  // Value as an integer (fixed integer types of 1, 2, 4 or 8 bytes); nullopt otherwise.
  std::optional<int64_t> AsInteger() const;
  // Value as text: strings without trailing NULs, arrays as space-separated decimals, integers
  // in decimal. Used for the PARAMS element of the XML form.
  std::string AsText() const;
};

struct TCdsFieldDesc {
  std::string Name;
  uint16_t Size = 0;  // fixed types: value width; varying: width of the length prefix
  uint16_t Type = 0;
  uint16_t Attrs = 0;
  std::vector<TCdsProp> Props;

  uint16_t BaseType() const { return Type & kTypeMask; }
  bool IsVarying() const { return (Type & kVarying) != 0; }
  const TCdsProp* FindProp(std::string_view name) const;
};

// One field's value in a record: Blank as in the null map, Bytes the value (for a varying type
// without its length prefix) when Blank is kBlankValue.
struct TCdsValue {
  uint8_t Blank = kBlankNull;
  std::string Bytes;
};

struct TCdsRecord {
  uint8_t Status = 0;
  std::vector<TCdsValue> Values;  // one per field
  bool IsCurrent() const { return (Status & kNotCurrent) == 0; }
};

struct TCdsPacket {
  uint32_t Version = 1;
  std::vector<TCdsFieldDesc> Fields;
  std::vector<TCdsProp> Props;
  std::vector<TCdsRecord> Records;

  int FieldIndex(std::string_view name) const;  // -1 when absent
  const TCdsProp* FindProp(std::string_view name) const;
};

TCdsPacket DecodePacket(std::string_view bytes);
std::string EncodePacket(const TCdsPacket& packet);

}  // namespace cds
}  // namespace vantrel
