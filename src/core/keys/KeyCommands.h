#pragma once
// The command operations: every command of the remote-method set turned into a timed sequence of
// key events for the control software. Each operation takes the caller's device ID and the id of the
// client connection it runs for, checks the device (Exception "Device not authorised"), adds its
// line to the Diagnostics log, closes the KeyPad where the command needs it, then sends its keys.
// Every wait goes through the clock role.
//
// One instance serves the whole process. Operations run on the connections' worker threads and
// block for their waits; one lock spans a whole command operation (with the operations it runs
// inside), so the key events and waits of two commands never interleave.
//
// Held jog keys: a jog press leaves its key down. Key releases never take the command lock and so
// never wait: MouseUp releases the Left arrow (as it always has) and then every other jog key the
// server pressed and has not released; EndConnectionKeys (a connection or REST session ended),
// ReleaseIdleKeys (the hold limit) and ReleaseAllKeys (the server exits) release what is still held.
// These releases are the only key events that may fall between a running command's keystrokes.
//
// A jog press does not queue behind a running command: it waits at most JogPressWaitMs for the
// command lock (short commands hold it for microseconds) and is otherwise refused with the error
// "Another command is running; jog refused", so no jog key goes down in the middle of a two-letter
// command, a KeyPad wait or a typed custom command. Presses from several clients do not exclude
// each other beyond that moment.
//
// The converse: while any jog key is held, for whichever device or connection, a command that types
// keys (every operation here but the jog presses and releases) is refused at once with the error
// "A jog key is held; command refused", so no typed key reaches the control software with an arrow
// down, also not from the client that holds the key. Both checks run under the command lock, so a
// key is never held while a command types. MouseUp and the releases always work.
//
// Hold limit: NoteCall is told of every remote call (its connection and device ID). ReleaseIdleKeys,
// run by the watchdog's timer, releases and logs every held jog key whose holders, by connection
// and by device ID, have all made no call for the running value JogHoldSeconds (0: no limit).
//
// Exit: StopCommands refuses every command that starts from then on with "The server is closing",
// ends a running one after its current key (and the wait after it), and releases every held key.
//
// Custom command texts are UTF-8. A text that holds a character the control software's keyboard
// does not have, or is too long (CustomCommandText.h), is refused whole before anything is typed
// (log "[text] refused: <why>", error "Command text refused: <why>"). Before each key of a text, and
// before the second letter of a two-letter command, the device is checked again: a device revoked
// while its command is typed gets no further key.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/keys/ApprovedDevices.h"
#include "core/keys/HeldKeys.h"
#include "core/keys/JogAxes.h"
#include "core/keys/KeyStrokes.h"

namespace vantrel {

class TKeyCommands {
 public:
  static constexpr int64_t KeyGapMs = 500;       // between two letters, after each typed character
  static constexpr int64_t KeypadWaitMs = 2000;  // after K, after Escape on the KeyPad
  static constexpr int ToolDialogLooks = 10;
  static constexpr int64_t JogPressWaitMs = 100;  // longest wait of a jog press for the command lock
  static constexpr const char* ServerClosingMessage = "The server is closing";

  TKeyCommands(IWindowSystem& windows, IKeyInjector& keys, IClock& clock, TRunningValues& values,
               const TApprovedDevices& devices, TLogSink log = {});

  TKeyStrokes& Strokes() { return FStrokes; }
  void SetLogSink(TLogSink log) { FStrokes.SetLogSink(std::move(log)); }

  void Escape(const std::string& id, uint64_t connection);
  void PressEnter(const std::string& id, uint64_t connection);
  void PressSpaceBar(const std::string& id, uint64_t connection);
  void OpenKeypad(const std::string& id, uint64_t connection);
  void CloseKeypad(const std::string& id, uint64_t connection);
  bool ToggleKeypad(const std::string& id, uint64_t connection);
  void ToggleFixed(const std::string& id, uint64_t connection);
  void ToggleJogNext(const std::string& id, uint64_t connection);
  void ZeroXY(const std::string& id, uint64_t connection);
  void ZeroZ(const std::string& id, uint64_t connection);
  void ZeroZPlate(const std::string& id, uint64_t connection);
  void HomeXY(const std::string& id, uint64_t connection);
  void JogHome(const std::string& id, uint64_t connection);
  // MouseDownNegX, MouseDownPosX, ...: one jog press per direction of each axis of the list.
#define VANTREL_KC_MOUSE_DOWN(Ctx, Letter, ...)                           \
  void MouseDownNeg##Letter(const std::string& id, uint64_t connection) { \
    Jog(id, connection, TJogAxis::Neg##Letter);                           \
  }                                                                       \
  void MouseDownPos##Letter(const std::string& id, uint64_t connection) { Jog(id, connection, TJogAxis::Pos##Letter); }
  VANTREL_JOG_AXES(VANTREL_KC_MOUSE_DOWN, )
#undef VANTREL_KC_MOUSE_DOWN
  void MouseUp(const std::string& id, uint64_t connection);
  void ExecuteCustomCommand(const std::string& id, uint64_t connection, const std::string& text);

  // Exit (see above); any thread.
  void StopCommands();
  bool Stopping() const { return FStopping.load(); }

  void ReleaseConnectionKeys(uint64_t connection);
  // The connection or session ended: as ReleaseConnectionKeys, and each release is told (link ended).
  void EndConnectionKeys(uint64_t connection);
  // A revoked device: every key held for it is released (and logged).
  void ReleaseDeviceKeys(const std::string& deviceId);
  bool HoldsKeysFor(const std::string& deviceId) const { return FHeld.HoldsForDevice(deviceId); }
  void ReleaseAllKeys();
  // A remote call from the connection, for the device when the method names one (empty: none).
  void NoteCall(uint64_t connection, const std::string& deviceId);
  // The hold limit's check (the watchdog's timer tick); returns the keys it released.
  std::vector<uint16_t> ReleaseIdleKeys();
  std::vector<uint16_t> HeldKeys() const { return FHeld.Held(); }
  bool HoldsKeys(uint64_t connection) const { return FHeld.Holds(connection); }
  bool AnyKeyHeld() const { return FHeld.AnyHeld(); }
  // Told of every key released by the hold limit ("hold limit"), by the end of its holder's
  // connection ("link ended") or by a revocation ("revoked"), with the key's name, on the releasing
  // thread; must not block. Set it before any call runs.
  using TOnRelease = std::function<void(const char* key, const char* reason)>;
  void SetOnRelease(TOnRelease onRelease) { FOnRelease = std::move(onRelease); }
  // The watchdog's wake-up after each jog press (see THeldKeys::SetOnPress).
  void SetOnJogPress(std::function<void()> onPress) { FHeld.SetOnPress(std::move(onPress)); }

 private:
  void TwoLetters(const std::string& id, uint64_t connection, const char* logLine, uint16_t first, uint16_t second);
  void Jog(const std::string& id, uint64_t connection, TJogAxis axis);
  // A whole keystroke (press and release) unless the server is closing.
  void Tap(uint16_t key) {
    CheckRunning();
    FStrokes.SendKeyStroke(key, 0, false, true, true);
  }
  // The wait after a key; a command cut short by StopCommands ends after it.
  void Wait(int64_t ms) {
    FStrokes.Clock().Sleep(ms);
    CheckRunning();
  }
  void CheckRunning() const;
  void CheckDevice(const std::string& id) const {
    CheckRunning();
    FDevices.CheckDevice(id);
  }
  // The checks of a command that types keys: the device, then no jog key held (else logs logLine
  // with " refused: a jog key is held" and fails with "A jog key is held; command refused").
  void CheckCommand(const std::string& id, const std::string& logLine);
  void CloseKeypadIfOpen(const std::string& id, uint64_t connection);
  void TellReleased(const std::vector<uint16_t>& keys, const char* reason) const;

  TKeyStrokes FStrokes;
  const TApprovedDevices& FDevices;
  THeldKeys FHeld;
  std::recursive_mutex FCommandLock;
  std::atomic<bool> FStopping{false};
  TOnRelease FOnRelease;
};

// The keys the jog operations press, with either swap setting, each once.
std::vector<uint16_t> JogKeys();

}  // namespace vantrel
