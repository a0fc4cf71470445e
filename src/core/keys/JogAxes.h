#pragma once
// The jog axes of the list VANTREL_JOG_AXES (core/base/JogAxisList.h) as C++ values: TJogAxis names
// one direction of one axis (NegX, PosX, ...), in the order of the remote methods that press them;
// JogAxes holds what the jog operations need of each (name, method, keys), JogKeyList what they
// need of each key.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/base/JogAxisList.h"
#include "core/keys/VirtualKeys.h"

namespace vantrel {

// Every Neg direction, then every Pos direction, in the list's row order.
enum class TJogAxis {
#define VANTREL_JA_NEG(Ctx, Letter, ...) Neg##Letter,
#define VANTREL_JA_POS(Ctx, Letter, ...) Pos##Letter,
  VANTREL_JOG_AXES(VANTREL_JA_NEG, ) VANTREL_JOG_AXES(VANTREL_JA_POS, )
#undef VANTREL_JA_POS
#undef VANTREL_JA_NEG
};

struct TJogAxisInfo {
  TJogAxis Axis;
  const char* Name;        // "PosX": the press's log line and the pendant's name
  const char* MethodName;  // "MouseDownPosX": the remote method and keystroke operation
  uint16_t Key;            // the key held down
  uint16_t SwappedKey;     // the key held down while X and Y are swapped
  const char* Letter;      // "X": the axis
  size_t AxisIndex;        // the axis's row in the list
  int Direction;           // -1 or +1
};

// In TJogAxis order.
inline constexpr TJogAxisInfo JogAxes[] = {
#define VANTREL_JA_AXIS(Sign, Dir, Letter, Key, SwappedKey)                       \
  {TJogAxis::Sign##Letter, #Sign #Letter, "MouseDown" #Sign #Letter,     vk::Key, \
   vk::SwappedKey,         #Letter,       size_t(TJogAxis::Neg##Letter), Dir},
#define VANTREL_JA_NEG(Ctx, Letter, NegKey, PosKey, SwappedNegKey, SwappedPosKey) \
  VANTREL_JA_AXIS(Neg, -1, Letter, NegKey, SwappedNegKey)
#define VANTREL_JA_POS(Ctx, Letter, NegKey, PosKey, SwappedNegKey, SwappedPosKey) \
  VANTREL_JA_AXIS(Pos, +1, Letter, PosKey, SwappedPosKey)
    VANTREL_JOG_AXES(VANTREL_JA_NEG, ) VANTREL_JOG_AXES(VANTREL_JA_POS, )
#undef VANTREL_JA_POS
#undef VANTREL_JA_NEG
#undef VANTREL_JA_AXIS
};
// The number of axes (rows of the list), each with two directions.
inline constexpr size_t JogAxisCount = std::size(JogAxes) / 2;

struct TJogKeyInfo {
  uint16_t Key;
  const char* Name;        // "Left arrow"
  const char* BrowserKey;  // "ArrowLeft"
  uint8_t ScanCode;
};
inline constexpr TJogKeyInfo JogKeyList[] = {
#define VANTREL_JA_KEY(Key, Name, BrowserKey, ScanCode) {vk::Key, Name, BrowserKey, ScanCode},
    VANTREL_JOG_KEYS(VANTREL_JA_KEY)
#undef VANTREL_JA_KEY
};

inline const TJogAxisInfo& JogAxisInfo(TJogAxis axis) { return JogAxes[static_cast<size_t>(axis)]; }
inline const char* JogAxisName(TJogAxis axis) { return JogAxisInfo(axis).Name; }
// "PosX" -> TJogAxis::PosX (letter case counts); nothing for an unknown name.
inline std::optional<TJogAxis> JogAxisFromName(const std::string& name) {
  for (const TJogAxisInfo& a : JogAxes)
    if (name == a.Name) return a.Axis;
  return std::nullopt;
}
// The key's row of JogKeyList; nullptr for a key no jog holds.
inline const TJogKeyInfo* FindJogKey(uint16_t key) {
  for (const TJogKeyInfo& k : JogKeyList)
    if (k.Key == key) return &k;
  return nullptr;
}
// "Left arrow"; "Key" for a key no jog holds.
inline const char* JogKeyName(uint16_t key) {
  const TJogKeyInfo* k = FindJogKey(key);
  return k ? k->Name : "Key";
}

}  // namespace vantrel
