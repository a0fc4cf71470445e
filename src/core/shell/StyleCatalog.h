#pragma once
// The visual styles the server carries: named colour schemes for its windows. "Windows" is the
// system's own look (no colours of our own). Colours are 0x00RRGGBB.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct TStyleColors {
  uint32_t Window;    // window and dialog background
  uint32_t Text;      // labels, check boxes, group boxes
  uint32_t Panel;     // panels and strips
  uint32_t ListBack;  // lists, grids and edit boxes
  uint32_t ListText;
};

struct TStyleInfo {
  std::string Name;
  bool SystemLook = false;  // "Windows"
  TStyleColors Colors{};
};

constexpr const char* SystemStyleName = "Windows";

class TStyleCatalog {
 public:
  // "Windows" and the 32 carried styles, sorted by name.
  static std::vector<std::string> StyleNames();
  // The style of that name, compared without regard to letter case; none when not carried.
  static std::optional<TStyleInfo> Find(const std::string& name);
};

}  // namespace vantrel
