// Fuzz target: the binary data-packet reader. Any input either decodes or raises EDBClient; a
// decoded packet re-encodes to bytes that decode to the same packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/cds/CdsPacket.h"
#include "core/cds/CdsXml.h"
#include "core/cds/CustomCommandsPacket.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  cds::TCdsPacket pk;
  try {
    pk = cds::DecodePacket(in);
  } catch (const EDBClient&) {
    return 0;
  }
  std::string again;
  try {
    again = cds::EncodePacket(pk);  // refused only when the metadata outgrows its 16-bit offset
  } catch (const EDBClient&) {}
  if (!again.empty() && cds::EncodePacket(cds::DecodePacket(again)) != again) std::abort();
  try {
    cds::PacketToXml(pk);
  } catch (const EDBClient&) {}
  try {
    TCustomCommandList l = ReadCustomCommands(in);
    for (auto& r : l.Rows) {
      r.ButtonText = FitToWidth(r.ButtonText, kButtonTextWidth);
      r.Command = FitToWidth(r.Command, kCommandWidth);
      r.DefaultInput = FitToWidth(r.DefaultInput, kDefaultInputWidth);
    }
    if (ReadCustomCommands(WriteCustomCommands(l)) != l) std::abort();
  } catch (const EDBClient&) {}
  return 0;
}
