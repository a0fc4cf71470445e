#pragma once
// The custom command list as a data packet: the seven fields
//
//   ID (auto-increment, read-only) | ButtonText string(20) | Command string(30) |
//   RequiresInput boolean | DefaultInput string(30) | Sequence integer | ConfirmCommand boolean
//
// with the data-set property AUTOINCVALUE (the next ID to assign) and plain rows (status 0).
//
// Writing is canonical: the field descriptors, the one property and the row layout are always the
// same, so equal lists give equal bytes. Reading is tolerant: fields are found by name in any order,
// other fields and properties are skipped, only current rows of a packet with an unmerged change
// log count, NULL reads as empty text / false / 0, trailing NULs are stripped, and a packet without
// AUTOINCVALUE continues after its highest ID (the next ID is never at or below an ID in use).
//
// Text policies:
//  - Empty text is stored as NULL, in the file and in the XML form (where the attribute is left
//    out). A data set reads NULL text back as an empty string, and a left-out attribute is the form
//    of an empty value that every reader of the XML form understands. An empty string written by
//    other programs (length 1 and a NUL byte) reads as empty text.
//  - Texts are UTF-8 here and 8-bit Windows-1252 in the packet (the fields are 8-bit strings);
//    characters outside that code page are stored as '?'. Widths count those 8-bit characters.
//  - Texts are kept exactly, blanks included.
// Writing a text wider than its field raises EDBClient; FitToWidth prepares a text for a field.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/cds/CdsPacket.h"

namespace vantrel {

constexpr int kButtonTextWidth = 20;
constexpr int kCommandWidth = 30;
constexpr int kDefaultInputWidth = 30;

struct TCustomCommand {
  int32_t ID = 0;
  std::string ButtonText;
  std::string Command;
  bool RequiresInput = false;
  std::string DefaultInput;
  int32_t Sequence = 0;
  bool ConfirmCommand = false;

  bool operator==(const TCustomCommand&) const = default;
};

struct TCustomCommandList {
  std::vector<TCustomCommand> Rows;  // in the order they are written / were read
  int32_t NextID = 1;                // AUTOINCVALUE

  bool operator==(const TCustomCommandList&) const = default;
};

// The text as the field will hold it: mapped to the 8-bit code page and cut to width characters.
std::string FitToWidth(std::string_view utf8, int width);

cds::TCdsPacket CustomCommandsToPacket(const TCustomCommandList& list);
std::string WriteCustomCommands(const TCustomCommandList& list);      // binary form
std::string CustomCommandsToXml(const TCustomCommandList& list);      // XML form
TCustomCommandList ReadCustomCommands(std::string_view packetBytes);  // raises EDBClient

}  // namespace vantrel
