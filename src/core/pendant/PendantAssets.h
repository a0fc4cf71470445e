#pragma once
// The pendant's files, compiled into the program (PendantAssetData.cpp is generated at build time
// from src/core/pendant/page and the QR library): each with its content type, its bytes, its
// gzip form (gzip -9 -n; empty when it does not pay) and its entity tag (from the content).
#include <cstddef>
#include <string_view>

namespace vantrel {

struct TPendantAsset {
  std::string_view Name;  // file name, e.g. "pendant.js"
  std::string_view ContentType;
  std::string_view Bytes;
  std::string_view Gzip;
  std::string_view ETag;  // quoted, e.g. "\"3f2a...\""
};

// Every asset; the table is built once and lives for the whole program.
const TPendantAsset* PendantAssets(size_t& count);
const TPendantAsset* FindPendantAsset(std::string_view name);

}  // namespace vantrel
