#include "core/datasnap/DSAdmission.h"

namespace vantrel {

size_t TDSAddressCounts::Of(const std::string& host) const {
  auto it = FCounts.find(host);
  return it == FCounts.end() ? 0 : it->second;
}

void TDSAddressCounts::Remove(const std::string& host) {
  auto it = FCounts.find(host);
  if (it != FCounts.end() && --it->second == 0) FCounts.erase(it);
}

TDSRoomNeeded DSRoomNeeded(const TDSLimits& limits, size_t tableSize, size_t ofAddress) {
  if (ofAddress >= limits.MaxConnectionsPerAddress) return TDSRoomNeeded::OfAddress;
  if (tableSize >= limits.MaxConnections) return TDSRoomNeeded::OfEveryone;
  return TDSRoomNeeded::None;
}

}  // namespace vantrel
