#pragma once
// The jog axes, declared once, and the keys a jog may hold. Everything that names an axis is made
// from these rows: the remote methods MouseDownNeg<Letter> and MouseDownPos<Letter> (every Neg
// method, then every Pos method, in row order: the order is part of the remote contract), the
// keystroke operations of the same names, the axes of TJogAxis and their table JogAxes
// (core/keys/JogAxes.h), the key guard's releases, the simulated keyboard, the stand-in's position
// and the pendant page's jog pad (made at build time by cmake/JogPad.cmake, which reads this file:
// keep one row per line in the form below).
//
// VANTREL_JOG_AXES(AXIS, Ctx) calls AXIS(Ctx, Letter, NegKey, PosKey, SwappedNegKey, SwappedPosKey)
// per axis; Ctx is passed through unchanged (the caller's own macro, or nothing):
//   Letter         the axis: "X" names the methods MouseDownNegX and MouseDownPosX, the pendant's
//                  messages {"jog":"NegX"} and the pad's buttons "X−" and "X+"
//   NegKey PosKey  the keys held down for the negative and the positive direction (vk::<Key>)
//   Swapped...     the keys held down instead while the X and Y axes are swapped
// On the pendant's pad the first axis runs across, the second up and down through the same
// middle, and every further axis has a column of its own (+ on top).
//
// VANTREL_JOG_KEYS(KEY) calls KEY(Key, Name, BrowserKey, ScanCode) per key a row above names:
//   Key         its virtual key, vk::<Key> (core/keys/VirtualKeys.h)
//   Name        its name in log lines and on the pad's buttons
//   BrowserKey  the browser's name of the key (KeyboardEvent.key) that jogs on the pendant page
//   ScanCode    its scan code on a US keyboard (the simulated keyboard)
//
// Adding an axis: one row in each list (its virtual key in core/keys/VirtualKeys.h when it is new),
// then the two new methods in the contract test.

// clang-format off
#define VANTREL_JOG_AXES(AXIS, Ctx)         \
  AXIS(Ctx, X, Left, Right, Up, Down)       \
  AXIS(Ctx, Y, Down, Up, Left, Right)       \
  AXIS(Ctx, Z, Next, Prior, Next, Prior)

#define VANTREL_JOG_KEYS(KEY)                         \
  KEY(Left, "Left arrow", "ArrowLeft", 0x4B)          \
  KEY(Right, "Right arrow", "ArrowRight", 0x4D)       \
  KEY(Up, "Up arrow", "ArrowUp", 0x48)                \
  KEY(Down, "Down arrow", "ArrowDown", 0x50)          \
  KEY(Prior, "Page Up", "PageUp", 0x49)               \
  KEY(Next, "Page Down", "PageDown", 0x51)
// clang-format on
