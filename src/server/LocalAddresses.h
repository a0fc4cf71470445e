#pragma once
// This computer's IPv4 addresses, found by resolving its own host name.
#include <string>
#include <vector>

namespace vantrel {

// Dotted-decimal addresses in the resolver's order; empty when the name cannot be resolved.
std::vector<std::string> GetLocalIPAddresses();

}  // namespace vantrel
