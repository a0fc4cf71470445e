#pragma once
// The building blocks of the keystroke operations: one synthesized keystroke, the test for the
// control software's KeyPad window and tool dialog, the readers of a window's class and title, and
// the line each command adds to the Diagnostics log.
//
// Safe to use from any thread; the command operations (KeyCommands.h) serialise whole commands.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/platform/Clock.h"
#include "core/platform/KeyInjector.h"
#include "core/serverbase/RunningValues.h"
#include "core/platform/WindowSystem.h"

namespace vantrel {

// Modifier set of SendKeyStroke.
enum TModifier : uint8_t { modCtrl = 1, modShift = 2, modAlt = 4 };
using TModifiers = uint8_t;

// Receives one Diagnostics log line (AddCommandMessage). Empty while the Diagnostics window does
// not exist: the line is dropped.
using TLogSink = std::function<void(const std::string&)>;

// The open KeyPad window: "ThunderRT6FormDC"/"KeyPad", "ThunderRT6FormDC"/"Vantrel KeyPad", then
// the running KeyPad class and title; 0 when none is open. The keystroke operations and the
// Properties dialog's "Find Keypad Window" both look with it.
TWindowHandle FindKeypadWindow(IWindowSystem& windows, const TRunningValues& values);

class TKeyStrokes {
 public:
  TKeyStrokes(IWindowSystem& windows, IKeyInjector& keys, IClock& clock, TRunningValues& values, TLogSink log = {});

  // Presses of the modifiers (Ctrl, Shift, Alt), the key's press and/or release, the modifiers'
  // releases in reverse order. Each event's scan code is looked up just before it is sent.
  void SendKeyStroke(uint16_t key, TModifiers modifiers, bool extended, bool press, bool release);

  // A held key (a jog): its press goes into the input stream like any key, and the window that has
  // the keyboard focus then is noted. Its release goes into the input stream too and, when the
  // keyboard focus has moved to another program or thread meanwhile (a window of this server, a
  // message box), is also posted to that window: the program that took the press gets its release
  // whatever window is in front, and no other window takes the focus for it.
  void PressHeldKey(uint16_t key);
  void ReleaseHeldKey(uint16_t key);

  // The open KeyPad window (vantrel::FindKeypadWindow).
  TWindowHandle FindKeypadWindow();

  void LogCommand(const std::string& text);
  void SetLogSink(TLogSink log);

  std::string ReadWindowClass(TWindowHandle w);
  std::string ReadWindowText(TWindowHandle w);

  // A visible top-level "#32770" window whose first "Static" child's text, lower-cased by the
  // user's locale, contains "tool".
  bool IsToolDialog(TWindowHandle w);
  // One look over all top-level windows for the tool dialog.
  bool ToolDialogOpen();

  IClock& Clock() { return FClock; }
  TRunningValues& Values() { return FValues; }

 private:
  void SendEvent(uint16_t key, uint32_t flags);

  IWindowSystem& FWindows;
  IKeyInjector& FKeys;
  IClock& FClock;
  TRunningValues& FValues;
  std::mutex FLogLock;
  TLogSink FLog;
  std::array<std::atomic<TWindowHandle>, 256> FHeldBy{};  // per virtual key: where its press went
};

}  // namespace vantrel
