#pragma once
// The jog axes, one table for all who name them: the jog operations (the key each presses, with
// and without the X/Y swap, and their log line), the remote methods that press them
// (MouseDown<Name>) and the browser pendant's messages ({"jog":"PosX"}).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/keys/VirtualKeys.h"

namespace vantrel {

enum class TJogAxis { NegX, NegY, NegZ, PosX, PosY, PosZ };

struct TJogAxisInfo {
  TJogAxis Axis;
  const char* Name;        // "PosX": the press's log line and the pendant's name
  const char* MethodName;  // "MouseDownPosX": the remote method and keystroke operation
  uint16_t Key;            // the key held down
  uint16_t SwappedKey;     // the key held down while X and Y are swapped
};

// In TJogAxis order.
inline constexpr std::array<TJogAxisInfo, 6> JogAxes = {{
    {TJogAxis::NegX, "NegX", "MouseDownNegX", vk::Left, vk::Up},
    {TJogAxis::NegY, "NegY", "MouseDownNegY", vk::Down, vk::Left},
    {TJogAxis::NegZ, "NegZ", "MouseDownNegZ", vk::Next, vk::Next},
    {TJogAxis::PosX, "PosX", "MouseDownPosX", vk::Right, vk::Down},
    {TJogAxis::PosY, "PosY", "MouseDownPosY", vk::Up, vk::Right},
    {TJogAxis::PosZ, "PosZ", "MouseDownPosZ", vk::Prior, vk::Prior},
}};

inline const TJogAxisInfo& JogAxisInfo(TJogAxis axis) { return JogAxes[static_cast<size_t>(axis)]; }
inline const char* JogAxisName(TJogAxis axis) { return JogAxisInfo(axis).Name; }
// "PosX" -> TJogAxis::PosX (letter case counts); nothing for an unknown name.
inline std::optional<TJogAxis> JogAxisFromName(const std::string& name) {
  for (const TJogAxisInfo& a : JogAxes)
    if (name == a.Name) return a.Axis;
  return std::nullopt;
}

}  // namespace vantrel
