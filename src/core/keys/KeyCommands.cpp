#include "core/keys/KeyCommands.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/base/Exceptions.h"
#include "core/base/Text.h"
#include "core/keys/VirtualKeys.h"
#include "core/serverbase/CustomCommandText.h"
#include "core/serverbase/VantrelConsts.h"

namespace vantrel {
namespace {

using TLock = std::lock_guard<std::recursive_mutex>;

bool StartsWithC1(const std::u32string& t) { return t.size() >= 2 && (t[0] == U'C' || t[0] == U'c') && t[1] == U'1'; }

}  // namespace

TKeyCommands::TKeyCommands(IWindowSystem& windows, IKeyInjector& keys, IClock& clock, TRunningValues& values,
                           const TApprovedDevices& devices, TLogSink log)
    : FStrokes(windows, keys, clock, values, std::move(log)),
      FDevices(devices),
      FHeld([this](uint16_t key) { FStrokes.ReleaseHeldKey(key); }) {}

void TKeyCommands::CloseKeypadIfOpen(const std::string& id, uint64_t connection) {
  if (FStrokes.FindKeypadWindow()) CloseKeypad(id, connection);
}

void TKeyCommands::Escape(const std::string& id, uint64_t) {
  TLock g(FCommandLock);
  CheckCommand(id, "<ESC>");
  FStrokes.LogCommand("<ESC>");
  Tap(vk::Escape);
}

void TKeyCommands::PressEnter(const std::string& id, uint64_t) {
  TLock g(FCommandLock);
  CheckCommand(id, "<CR>");
  FStrokes.LogCommand("<CR>");
  Tap(vk::Return);
}

void TKeyCommands::PressSpaceBar(const std::string& id, uint64_t connection) {
  TLock g(FCommandLock);
  CheckCommand(id, "<SPACE>");
  FStrokes.LogCommand("<SPACE>");
  CloseKeypad(id, connection);
  Tap(vk::Space);
}

void TKeyCommands::OpenKeypad(const std::string& id, uint64_t) {
  TLock g(FCommandLock);
  CheckCommand(id, "Open Keypad");
  FStrokes.LogCommand("Open Keypad");
  if (FStrokes.FindKeypadWindow()) return;
  Tap('K');
  Wait(KeypadWaitMs);
}

void TKeyCommands::CloseKeypad(const std::string& id, uint64_t connection) {
  TLock g(FCommandLock);
  CheckCommand(id, "Close Keypad");
  FStrokes.LogCommand("Close Keypad");
  if (!FStrokes.FindKeypadWindow()) return;
  Escape(id, connection);
  Wait(KeypadWaitMs);
  if (FStrokes.FindKeypadWindow()) {
    Wait(KeypadWaitMs);
    Escape(id, connection);
  }
}

bool TKeyCommands::ToggleKeypad(const std::string& id, uint64_t connection) {
  TLock g(FCommandLock);
  CheckCommand(id, "Toggle Keypad");
  if (!FStrokes.FindKeypadWindow()) OpenKeypad(id, connection);
  else CloseKeypad(id, connection);
  return FStrokes.FindKeypadWindow() != 0;
}

void TKeyCommands::ToggleFixed(const std::string& id, uint64_t) {
  TLock g(FCommandLock);
  CheckCommand(id, "FIXED");
  FStrokes.LogCommand("FIXED");
  if (FStrokes.FindKeypadWindow()) Tap('D');
}

void TKeyCommands::ToggleJogNext(const std::string& id, uint64_t) {
  TLock g(FCommandLock);
  CheckCommand(id, "JOG");
  FStrokes.LogCommand("JOG");
  if (FStrokes.FindKeypadWindow()) Tap('J');
}

void TKeyCommands::TwoLetters(const std::string& id, uint64_t connection, const char* logLine, uint16_t first,
                              uint16_t second) {
  TLock g(FCommandLock);
  CheckCommand(id, logLine);
  FStrokes.LogCommand(logLine);
  CloseKeypadIfOpen(id, connection);
  Tap(first);
  Wait(KeyGapMs);
  FDevices.CheckDevice(id);  // revoked meanwhile: no second key
  Tap(second);
}

void TKeyCommands::ZeroXY(const std::string& id, uint64_t c) { TwoLetters(id, c, "[Z2]", 'Z', '2'); }
void TKeyCommands::ZeroZ(const std::string& id, uint64_t c) { TwoLetters(id, c, "[ZZ]", 'Z', 'Z'); }
void TKeyCommands::ZeroZPlate(const std::string& id, uint64_t c) { TwoLetters(id, c, "[C2]", 'C', '2'); }
void TKeyCommands::HomeXY(const std::string& id, uint64_t c) { TwoLetters(id, c, "[C3]", 'C', '3'); }
void TKeyCommands::JogHome(const std::string& id, uint64_t c) { TwoLetters(id, c, "[JH]", 'J', 'H'); }

std::vector<uint16_t> JogKeys() {
  std::vector<uint16_t> keys;
  for (const TJogAxisInfo& row : JogAxes)
    for (uint16_t key : {row.Key, row.SwappedKey})
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  return keys;
}

void TKeyCommands::Jog(const std::string& id, uint64_t connection, TJogAxis axis) {
  const TJogAxisInfo& row = JogAxisInfo(axis);
  CheckDevice(id);
  // A short command holds the lock for microseconds; a press waits that out but no longer. (Polled
  // rather than a timed lock, which the thread checker cannot follow.)
  std::unique_lock<std::recursive_mutex> g(FCommandLock, std::try_to_lock);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(JogPressWaitMs);
  while (!g.owns_lock() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    (void)g.try_lock();
  }
  if (!g.owns_lock()) {
    FStrokes.LogCommand(std::string(row.Name) + " refused: another command is running");
    throw Exception(JogRefusedBusyMessage);
  }
  FStrokes.LogCommand(row.Name);
  uint16_t key = FStrokes.Values().Get(ServerIni::SwapXY) ? row.SwappedKey : row.Key;
  FHeld.Press(key, connection, id, FStrokes.Clock().NowMs(), [&] {
    // Under the held-keys lock, so neither StopCommands' release nor a revocation's (which refuses
    // the device before it releases) can slip in between.
    CheckDevice(id);
    FStrokes.PressHeldKey(key);
  });
}

void TKeyCommands::MouseUp(const std::string& id, uint64_t) {
  FDevices.CheckDevice(id);
  FHeld.ReleaseAll(vk::Left);
}

void TKeyCommands::ExecuteCustomCommand(const std::string& id, uint64_t connection, const std::string& text) {
  TLock g(FCommandLock);
  CheckCommand(id, "[" + text + "]");
  if (std::string refusal = CustomTextRefusal(text); !refusal.empty()) {
    FStrokes.LogCommand("[" + text + "] refused: " + refusal);
    throw Exception("Command text refused: " + refusal);
  }
  FStrokes.LogCommand("[" + text + "]");
  CloseKeypadIfOpen(id, connection);
  std::u32string chars = Utf8ToCodePoints(text);
  for (size_t i = 0; i < chars.size(); ++i) {
    FDevices.CheckDevice(id);  // revoked while typing: no further key
    Tap(*CustomTextVirtualKey(chars[i]));
    Wait(KeyGapMs);
    if (i == 1 && StartsWithC1(chars)) {
      bool found = false;
      for (int look = 0; look < ToolDialogLooks && !found; ++look) {
        found = FStrokes.ToolDialogOpen();
        if (!found) Wait(KeyGapMs);
      }
      if (!found) return;
    }
  }
}

void TKeyCommands::ReleaseConnectionKeys(uint64_t connection) { FHeld.ReleaseConnection(connection); }

void TKeyCommands::EndConnectionKeys(uint64_t connection) {
  TellReleased(FHeld.ReleaseConnection(connection), "link ended");
}

void TKeyCommands::ReleaseDeviceKeys(const std::string& deviceId) {
  std::vector<uint16_t> released = FHeld.ReleaseDevice(deviceId);
  for (uint16_t key : released) FStrokes.LogCommand(std::string(JogKeyName(key)) + " released: device revoked");
  TellReleased(released, "revoked");
}

void TKeyCommands::TellReleased(const std::vector<uint16_t>& keys, const char* reason) const {
  if (FOnRelease)
    for (uint16_t key : keys) FOnRelease(JogKeyName(key), reason);
}

void TKeyCommands::CheckCommand(const std::string& id, const std::string& logLine) {
  CheckDevice(id);
  if (FHeld.AnyHeld()) {
    FStrokes.LogCommand(logLine + " refused: a jog key is held");
    throw Exception(CommandRefusedJogHeldMessage);
  }
}

void TKeyCommands::CheckRunning() const {
  if (FStopping.load()) throw Exception(ServerClosingMessage);
}

void TKeyCommands::StopCommands() {
  FStopping = true;
  FHeld.ReleaseAll();
}

void TKeyCommands::ReleaseAllKeys() { FHeld.ReleaseAll(); }

void TKeyCommands::NoteCall(uint64_t connection, const std::string& deviceId) {
  FHeld.NoteCall(connection, deviceId, FStrokes.Clock().NowMs());
}

std::vector<uint16_t> TKeyCommands::ReleaseIdleKeys() {
  int seconds = FStrokes.Values().Get(ServerIni::JogHoldSeconds);
  if (seconds <= 0) return {};
  std::vector<uint16_t> released = FHeld.ReleaseIdle(FStrokes.Clock().NowMs(), seconds * int64_t(1000));
  for (uint16_t key : released)
    FStrokes.LogCommand(std::string(JogKeyName(key)) + " released: no call from its client for " +
                        std::to_string(seconds) + " s");
  TellReleased(released, "hold limit");
  return released;
}

}  // namespace vantrel
