#include "core/keys/KeyStrokes.h"

#include "core/keys/VirtualKeys.h"
#include "core/serverbase/SettingsSchema.h"

namespace vantrel {
namespace {

constexpr size_t MaxNameLength = 256;

std::string CutName(std::string s) {
  // Cut at 256 characters, never inside a UTF-8 sequence.
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == MaxNameLength) return s.substr(0, i);
      ++chars;
    }
  }
  return s;
}

struct TModifierRow {
  TModifier Modifier;
  uint16_t Key;
};
constexpr TModifierRow ModifierTable[] = {{modCtrl, vk::Control}, {modShift, vk::Shift}, {modAlt, vk::Menu}};

}  // namespace

TKeyStrokes::TKeyStrokes(IWindowSystem& windows, IKeyInjector& keys, IClock& clock, TRunningValues& values,
                         TLogSink log)
    : FWindows(windows), FKeys(keys), FClock(clock), FValues(values), FLog(std::move(log)) {}

void TKeyStrokes::SendEvent(uint16_t key, uint32_t flags) {
  uint8_t vkey = static_cast<uint8_t>(key);
  FKeys.KeyEvent(vkey, FKeys.MapVirtualKey(vkey), flags);
}

void TKeyStrokes::SendKeyStroke(uint16_t key, TModifiers modifiers, bool extended, bool press, bool release) {
  for (const auto& row : ModifierTable)
    if (modifiers & row.Modifier) SendEvent(row.Key, 0);
  uint32_t ext = extended ? KEYEVENTF_EXTENDEDKEY_FLAG : 0;
  if (press) SendEvent(key, ext);
  if (release) SendEvent(key, ext | KEYEVENTF_KEYUP_FLAG);
  for (auto it = std::rbegin(ModifierTable); it != std::rend(ModifierTable); ++it)
    if (modifiers & it->Modifier) SendEvent(it->Key, KEYEVENTF_KEYUP_FLAG);
}

void TKeyStrokes::PressHeldKey(uint16_t key) {
  FHeldBy[key & 0xFF] = FWindows.FocusWindow();
  SendKeyStroke(key, 0, false, true, false);
}

void TKeyStrokes::ReleaseHeldKey(uint16_t key) {
  const TWindowHandle pressedIn = FHeldBy[key & 0xFF].exchange(0);
  SendKeyStroke(key, 0, false, false, true);
  if (!pressedIn) return;
  const uint32_t thread = FWindows.WindowThread(pressedIn);
  if (thread && thread != FWindows.WindowThread(FWindows.FocusWindow())) {
    uint8_t vkey = static_cast<uint8_t>(key);
    FKeys.PostKeyEvent(pressedIn, vkey, FKeys.MapVirtualKey(vkey), KEYEVENTF_KEYUP_FLAG);
  }
}

TWindowHandle FindKeypadWindow(IWindowSystem& windows, const TRunningValues& values) {
  if (TWindowHandle w = windows.FindTopLevel(ServerIni::KeyPadClassName.Default, "KeyPad")) return w;
  if (TWindowHandle w = windows.FindTopLevel(ServerIni::KeyPadClassName.Default, "Vantrel KeyPad")) return w;
  return windows.FindTopLevel(values.Get(ServerIni::KeyPadClassName), values.Get(ServerIni::KeyPadWindowText));
}

TWindowHandle TKeyStrokes::FindKeypadWindow() { return vantrel::FindKeypadWindow(FWindows, FValues); }

void TKeyStrokes::LogCommand(const std::string& text) {
  TLogSink log;
  {
    std::lock_guard<std::mutex> g(FLogLock);
    log = FLog;
  }
  if (log) log(text);
}

void TKeyStrokes::SetLogSink(TLogSink log) {
  std::lock_guard<std::mutex> g(FLogLock);
  FLog = std::move(log);
}

std::string TKeyStrokes::ReadWindowClass(TWindowHandle w) { return CutName(FWindows.ClassName(w)); }

std::string TKeyStrokes::ReadWindowText(TWindowHandle w) { return CutName(FWindows.Text(w)); }

bool TKeyStrokes::IsToolDialog(TWindowHandle w) {
  if (!FWindows.IsVisible(w) || ReadWindowClass(w) != "#32770") return false;
  TWindowHandle label = FWindows.FindChild(w, 0, "Static");
  if (!label) return false;
  return FWindows.LocaleLower(ReadWindowText(label)).find("tool") != std::string::npos;
}

bool TKeyStrokes::ToolDialogOpen() {
  bool found = false;
  FWindows.EnumTopLevel([&](TWindowHandle w) {
    if (IsToolDialog(w)) found = true;
    return !found;
  });
  return found;
}

}  // namespace vantrel
