#pragma once
// Windows virtual-key numbers used by the keystroke operations (the core does not include
// <windows.h>, so they are spelled out here).
#include <cstdint>

namespace vantrel::vk {

constexpr uint16_t Return = 0x0D;
constexpr uint16_t Shift = 0x10;
constexpr uint16_t Control = 0x11;
constexpr uint16_t Menu = 0x12;  // Alt
constexpr uint16_t Escape = 0x1B;
constexpr uint16_t Space = 0x20;
constexpr uint16_t Prior = 0x21;  // Page Up
constexpr uint16_t Next = 0x22;   // Page Down
constexpr uint16_t Left = 0x25;
constexpr uint16_t Up = 0x26;
constexpr uint16_t Right = 0x27;
constexpr uint16_t Down = 0x28;
constexpr uint16_t Add = 0x6B;       // numeric keypad +
constexpr uint16_t Subtract = 0x6D;  // numeric keypad -
constexpr uint16_t Decimal = 0x6E;   // numeric keypad .
constexpr uint16_t Divide = 0x6F;    // numeric keypad /
constexpr uint16_t OemPlus = 0xBB;   // =
constexpr uint16_t OemComma = 0xBC;  // ,
constexpr uint16_t Oem5 = 0xDC;      // backslash

}  // namespace vantrel::vk
