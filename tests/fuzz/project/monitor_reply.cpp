// The monitor's reading of the server's replies: the client's framer (its default bounds) fed in
// two parts, each reply walked as the client walks it, and the parameter row inside it decoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/Exceptions.h"
#include "core/datasnap/DSErrors.h"
#include "core/datasnap/DSRowCodec.h"
#include "core/datasnap/DSWireJson.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t split = data[0] % size;
  TDSMessageFramer framer;
  try {
    framer.Feed(data + 1, split > 0 ? split - 1 : 0);
    framer.Feed(data + split, size - split);
  } catch (const TDBXError&) {}
  while (framer.HasMessage()) {
    TDSNode reply = framer.PopMessage();
    TDSNode copy = reply;  // replies are copied and kept by commands
    const TDSNode& v = copy.SoleValue();
    if (copy.SoleKey() == "error" && v.Member("message")) continue;
    for (const TDSNode& item : v.Items) {
      if (item.SoleKey() != "data" || item.SoleValue().Items.size() != 2) continue;
      TDSRowReader reader(item.SoleValue().Items[1].Str);
      try {
        for (int i = 0; !reader.AtEnd(); ++i) DSFieldValue(reader.Next(), TDSParamType(i % 4));
      } catch (const Exception&) {}
    }
  }
  return 0;
}
