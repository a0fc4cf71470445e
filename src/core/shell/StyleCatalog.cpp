#include "core/shell/StyleCatalog.h"

#include <algorithm>

#include "core/base/Text.h"

namespace vantrel {
namespace {

// Window, Text, Panel, ListBack, ListText
const TStyleInfo Styles[] = {
    {"Amakrits", false, {0x2B2B2B, 0xE6E6E6, 0x3A3A3A, 0x1F1F1F, 0xF0F0F0}},
    {"Amethyst Kamri", false, {0xE9E3F0, 0x3C2A52, 0xD6CBE3, 0xFFFFFF, 0x2A1B3D}},
    {"Aqua Graphite", false, {0x3C4148, 0xE3ECF2, 0x4A5059, 0x2E3238, 0xE8F4FA}},
    {"Aqua Light Slate", false, {0xDCE6EC, 0x1E3440, 0xC8D7E0, 0xFFFFFF, 0x17303C}},
    {"Auric", false, {0x2D2A25, 0xF2D98C, 0x3D3930, 0x24211D, 0xF7E3A6}},
    {"Carbon", false, {0x1E1E1E, 0xD0D0D0, 0x2A2A2A, 0x141414, 0xE0E0E0}},
    {"Charcoal Dark Slate", false, {0x32373C, 0xDADFE3, 0x40464C, 0x262A2E, 0xE6EAED}},
    {"Cobalt XEMedia", false, {0x1C2B4A, 0xE1E8F5, 0x253A63, 0x14203A, 0xEEF3FC}},
    {"Cyan Dusk", false, {0x23414A, 0xD5F1F7, 0x2D5461, 0x1A333B, 0xE0F7FC}},
    {"Cyan Night", false, {0x15262D, 0x9FE3F2, 0x1D353F, 0x0E1B20, 0xB8EEF9}},
    {"Emerald Light Slate", false, {0xDDE9E1, 0x1B3A26, 0xC7DCCD, 0xFFFFFF, 0x143020}},
    {"Glossy", false, {0x2F2F33, 0xF5F5F5, 0x44444A, 0x252528, 0xFFFFFF}},
    {"Glow", false, {0x24262B, 0x8CE0FF, 0x30333A, 0x1B1D21, 0xC6EEFF}},
    {"Golden Graphite", false, {0x383631, 0xF0D58A, 0x47443D, 0x2B2926, 0xF5E2AC}},
    {"Iceberg Classico", false, {0xE4EEF5, 0x1D3347, 0xD0E0EC, 0xFFFFFF, 0x142638}},
    {"Lavender Classico", false, {0xECE8F4, 0x3A2E57, 0xDCD4EA, 0xFFFFFF, 0x2B2145}},
    {"Light", false, {0xF4F4F4, 0x202020, 0xE6E6E6, 0xFFFFFF, 0x101010}},
    {"Luna", false, {0xECE9D8, 0x000000, 0xD6DFF7, 0xFFFFFF, 0x000000}},
    {"Metropolis UI Black", false, {0x000000, 0xFFFFFF, 0x1A1A1A, 0x0D0D0D, 0xFFFFFF}},
    {"Metropolis UI Blue", false, {0x1B58B8, 0xFFFFFF, 0x2A6ACC, 0x164B9E, 0xFFFFFF}},
    {"Metropolis UI Dark", false, {0x1D1D1D, 0xF0F0F0, 0x2B2B2B, 0x121212, 0xF5F5F5}},
    {"Metropolis UI Green", false, {0x00A300, 0xFFFFFF, 0x12B312, 0x008A00, 0xFFFFFF}},
    {"Obsidian", false, {0x1A1C1F, 0xC8CDD2, 0x25282C, 0x111315, 0xDCE0E4}},
    {"Ruby Graphite", false, {0x3A3234, 0xF2C4CB, 0x4A3F42, 0x2C2527, 0xF7D7DC}},
    {"Sapphire Kamri", false, {0xDFE6F3, 0x1C2F5C, 0xC9D5EC, 0xFFFFFF, 0x14244A}},
    {"Silver", false, {0xE1E1E1, 0x1A1A1A, 0xD0D0D0, 0xFAFAFA, 0x101010}},
    {"Sky", false, {0xDDEFFB, 0x0D3A5C, 0xC5E3F7, 0xFFFFFF, 0x082C47}},
    {"Slate Classico", false, {0xD9DEE3, 0x1F262D, 0xC6CDD4, 0xF7F8F9, 0x161B20}},
    {"Smokey Quartz Kamri", false, {0xE5DFDA, 0x3B302A, 0xD4CBC4, 0xFFFFFF, 0x2B221D}},
    {"TabletDark", false, {0x202124, 0xE8EAED, 0x2C2D31, 0x17181A, 0xF1F3F4}},
    {"Tablet Light", false, {0xFAFAFA, 0x202124, 0xEDEDED, 0xFFFFFF, 0x202124}},
    {"Turquoise Gray", false, {0x3B4545, 0xBDF2EC, 0x4A5656, 0x2E3636, 0xD3F7F3}},
    {"Windows", true, {0, 0, 0, 0, 0}},
};

}  // namespace

std::vector<std::string> TStyleCatalog::StyleNames() {
  std::vector<std::string> names;
  for (const auto& s : Styles) names.push_back(s.Name);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return AsciiLower(a) < AsciiLower(b); });
  return names;
}

std::optional<TStyleInfo> TStyleCatalog::Find(const std::string& name) {
  for (const auto& s : Styles)
    if (SameText(s.Name, name)) return s;
  return std::nullopt;
}

}  // namespace vantrel
