// A pendant page's WebSocket message as the server decodes it (at most 4 KB reach the decoder;
// longer inputs show that the decoder itself never recurses on nesting).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/pendant/PendantMessage.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPendantMessage m = DecodePendantMessage(std::string(reinterpret_cast<const char*>(data), size));
  if (m.Kind == TPendantMessage::TKind::Error && m.Error.empty()) std::abort();
  return 0;
}
