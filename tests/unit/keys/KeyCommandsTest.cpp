#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "unit/TempDir.h"
#include "core/base/Exceptions.h"
#include "core/base/IniFile.h"
#include "core/keys/JogHoldWatchdog.h"
#include "core/keys/KeyCommands.h"
#include "core/serverbase/SettingsSchema.h"
#include "core/serverbase/VantrelConsts.h"
#include "sim/SimClock.h"
#include "sim/SimKeyboard.h"
#include "sim/SimWindowSystem.h"

namespace vantrel {
namespace {

const std::string Id = "6f1c2a9e-0b7d-4c55-9a51-3e2d8f0c7b11";

// Readable form of a key event: "+Z@0" is a press of Z at 0 ms, "-ESC@2000" a release of Escape.
std::string KeyName(uint8_t k) {
  static const std::map<uint8_t, std::string> names = {{0x1B, "ESC"},  {0x0D, "RET"},  {0x20, "SPC"},
                                                       {0x25, "LEFT"}, {0x26, "UP"},   {0x27, "RIGHT"},
                                                       {0x28, "DOWN"}, {0x21, "PGUP"}, {0x22, "PGDN"}};
  if (auto it = names.find(k); it != names.end()) return it->second;
  if ((k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z')) return std::string(1, char(k));
  char hex[8];
  std::snprintf(hex, sizeof hex, "x%02X", k);
  return hex;
}

std::string Upper(std::string s) {
  for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

enum class TKeypad { Closed, ClosesAtFirstEscape, NeverCloses };

class KeyCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TIniFile ini(FDir.File("settings.ini"));
    ini.WriteString(ServerIni::DevicesSection, Id, Id);
    FDevices.Load(ini);
    FValues.Set(ServerIni::KeyPadClassName, "ThunderRT6FormDC");
    FValues.Set(ServerIni::KeyPadWindowText, "KeyPad");
    FKeyboard.SetOnKey([this](const TKeyEventRecord& e) { OnKey(e); });
  }

  // The simulated control software: K opens the KeyPad (when asked to), Escape closes it (when it
  // closes at the first Escape), 1 opens the tool dialog (when asked to).
  void OnKey(const TKeyEventRecord& e) {
    if (e.IsUp()) return;
    if (e.VirtualKey == 'K' && FOpensOnK && !FKeypadWindow)
      FKeypadWindow = FWindows.CreateWindow("ThunderRT6FormDC", "KeyPad");
    if (e.VirtualKey == 0x1B && FKeypad == TKeypad::ClosesAtFirstEscape && FKeypadWindow) {
      FWindows.DestroyWindow(FKeypadWindow);
      FKeypadWindow = 0;
    }
    if (e.VirtualKey == '1' && FToolDialogOnOne) {
      TWindowHandle dlg = FWindows.CreateWindow("#32770", "Vantrel");
      FWindows.CreateWindow("Static", "Please insert TOOL 3", dlg);
    }
  }

  void OpenKeypad(TKeypad mode, const std::string& title = "KeyPad", const std::string& cls = "ThunderRT6FormDC") {
    FKeypad = mode;
    if (mode != TKeypad::Closed) FKeypadWindow = FWindows.CreateWindow(cls, title);
  }

  // A fresh case within one test: no KeyPad, no events, no log lines, times counted from now.
  void ResetCase() {
    if (FKeypadWindow) FWindows.DestroyWindow(FKeypadWindow);
    FKeypadWindow = 0;
    FKeypad = TKeypad::Closed;
    FKeyboard.Clear();
    FLog.clear();
    FStart = FClock.NowMs();
  }

  // Events of the case, times relative to its start.
  std::string Events() {
    std::string out;
    for (const auto& e : FKeyboard.Events()) {
      EXPECT_EQ(e.ScanCode, FKeyboard.MapVirtualKey(e.VirtualKey));
      EXPECT_EQ(e.Flags & ~uint32_t(KEYEVENTF_KEYUP_FLAG), 0u);
      if (!out.empty()) out += ' ';
      out += (e.IsUp() ? "-" : "+") + KeyName(e.VirtualKey) + "@" + std::to_string(e.TimeMs - FStart);
    }
    return out;
  }

  test::TTempDir FDir;
  TVirtualClock FClock;
  TSimWindowSystem FWindows;
  TSimKeyboard FKeyboard{FClock};
  TRunningValues FValues;
  TApprovedDevices FDevices;
  std::vector<std::string> FLog;
  std::mutex FLogLock;
  TKeyCommands FCommands{FWindows, FKeyboard, FClock, FValues, FDevices, [this](const std::string& s) {
                           std::lock_guard<std::mutex> g(FLogLock);
                           FLog.push_back(s);
                         }};
  TKeypad FKeypad = TKeypad::Closed;
  int64_t FStart = 0;
  TWindowHandle FKeypadWindow = 0;
  bool FOpensOnK = false;
  bool FToolDialogOnOne = false;
};

// The jog press operation of a direction: MouseDownNegX for NegX, ...
using TJogOperation = void (TKeyCommands::*)(const std::string&, uint64_t);
TJogOperation JogOperation(TJogAxis axis) {
  switch (axis) {
#define VANTREL_TEST_JOG_CASES(Ctx, Letter, ...)                          \
  case TJogAxis::Neg##Letter: return &TKeyCommands::MouseDownNeg##Letter; \
  case TJogAxis::Pos##Letter: return &TKeyCommands::MouseDownPos##Letter;
    VANTREL_JOG_AXES(VANTREL_TEST_JOG_CASES, )
#undef VANTREL_TEST_JOG_CASES
  }
  return nullptr;
}

using TOp = std::function<void(TKeyCommands&)>;
TOp Op(void (TKeyCommands::*m)(const std::string&, uint64_t)) {
  return [m](TKeyCommands& c) { (c.*m)(Id, 1); };
}
TOp Text(std::string t) {
  return [t](TKeyCommands& c) { c.ExecuteCustomCommand(Id, 1, t); };
}

// Closing an open KeyPad, as every command that needs the main window does it.
const std::vector<std::string> CloseLog = {"Close Keypad", "<ESC>"};
const std::string EscAt0 = "+ESC@0 -ESC@0";
const std::string TwoEscapes = "+ESC@0 -ESC@0 +ESC@4000 -ESC@4000";

struct TSequenceCase {
  const char* Name;
  TKeypad Keypad;
  TOp Operation;
  std::vector<std::string> Log;
  std::string Keys;
  int64_t Duration;
};

TEST_F(KeyCommandsTest, CommandSequences) {
  const std::vector<TSequenceCase> cases = {
      {"ZeroXY", TKeypad::Closed, Op(&TKeyCommands::ZeroXY), {"[Z2]"}, "+Z@0 -Z@0 +2@500 -2@500", 500},
      {"ZeroXY keypad closes",
       TKeypad::ClosesAtFirstEscape,
       Op(&TKeyCommands::ZeroXY),
       {"[Z2]", "Close Keypad", "<ESC>"},
       EscAt0 + " +Z@2000 -Z@2000 +2@2500 -2@2500",
       2500},
      {"ZeroXY keypad stays",
       TKeypad::NeverCloses,
       Op(&TKeyCommands::ZeroXY),
       {"[Z2]", "Close Keypad", "<ESC>", "<ESC>"},
       TwoEscapes + " +Z@4000 -Z@4000 +2@4500 -2@4500",
       4500},
      {"ZeroZ", TKeypad::Closed, Op(&TKeyCommands::ZeroZ), {"[ZZ]"}, "+Z@0 -Z@0 +Z@500 -Z@500", 500},
      {"ZeroZ keypad closes",
       TKeypad::ClosesAtFirstEscape,
       Op(&TKeyCommands::ZeroZ),
       {"[ZZ]", "Close Keypad", "<ESC>"},
       EscAt0 + " +Z@2000 -Z@2000 +Z@2500 -Z@2500",
       2500},
      {"ZeroZPlate", TKeypad::Closed, Op(&TKeyCommands::ZeroZPlate), {"[C2]"}, "+C@0 -C@0 +2@500 -2@500", 500},
      {"ZeroZPlate keypad stays",
       TKeypad::NeverCloses,
       Op(&TKeyCommands::ZeroZPlate),
       {"[C2]", "Close Keypad", "<ESC>", "<ESC>"},
       TwoEscapes + " +C@4000 -C@4000 +2@4500 -2@4500",
       4500},
      {"HomeXY", TKeypad::Closed, Op(&TKeyCommands::HomeXY), {"[C3]"}, "+C@0 -C@0 +3@500 -3@500", 500},
      {"HomeXY keypad closes",
       TKeypad::ClosesAtFirstEscape,
       Op(&TKeyCommands::HomeXY),
       {"[C3]", "Close Keypad", "<ESC>"},
       EscAt0 + " +C@2000 -C@2000 +3@2500 -3@2500",
       2500},
      {"JogHome", TKeypad::Closed, Op(&TKeyCommands::JogHome), {"[JH]"}, "+J@0 -J@0 +H@500 -H@500", 500},
      {"JogHome keypad stays",
       TKeypad::NeverCloses,
       Op(&TKeyCommands::JogHome),
       {"[JH]", "Close Keypad", "<ESC>", "<ESC>"},
       TwoEscapes + " +J@4000 -J@4000 +H@4500 -H@4500",
       4500},
      {"Escape", TKeypad::Closed, Op(&TKeyCommands::Escape), {"<ESC>"}, EscAt0, 0},
      {"Escape keypad open", TKeypad::NeverCloses, Op(&TKeyCommands::Escape), {"<ESC>"}, EscAt0, 0},
      {"PressEnter", TKeypad::Closed, Op(&TKeyCommands::PressEnter), {"<CR>"}, "+RET@0 -RET@0", 0},
      {"PressEnter keypad open", TKeypad::NeverCloses, Op(&TKeyCommands::PressEnter), {"<CR>"}, "+RET@0 -RET@0", 0},
      {"PressSpaceBar",
       TKeypad::Closed,
       Op(&TKeyCommands::PressSpaceBar),
       {"<SPACE>", "Close Keypad"},
       "+SPC@0 -SPC@0",
       0},
      {"PressSpaceBar keypad closes",
       TKeypad::ClosesAtFirstEscape,
       Op(&TKeyCommands::PressSpaceBar),
       {"<SPACE>", "Close Keypad", "<ESC>"},
       EscAt0 + " +SPC@2000 -SPC@2000",
       2000},
      {"PressSpaceBar keypad stays",
       TKeypad::NeverCloses,
       Op(&TKeyCommands::PressSpaceBar),
       {"<SPACE>", "Close Keypad", "<ESC>", "<ESC>"},
       TwoEscapes + " +SPC@4000 -SPC@4000",
       4000},
      {"OpenKeypad", TKeypad::Closed, Op(&TKeyCommands::OpenKeypad), {"Open Keypad"}, "+K@0 -K@0", 2000},
      {"OpenKeypad already open", TKeypad::NeverCloses, Op(&TKeyCommands::OpenKeypad), {"Open Keypad"}, "", 0},
      {"CloseKeypad closed", TKeypad::Closed, Op(&TKeyCommands::CloseKeypad), {"Close Keypad"}, "", 0},
      {"CloseKeypad closes", TKeypad::ClosesAtFirstEscape, Op(&TKeyCommands::CloseKeypad), CloseLog, EscAt0, 2000},
      {"CloseKeypad stays",
       TKeypad::NeverCloses,
       Op(&TKeyCommands::CloseKeypad),
       {"Close Keypad", "<ESC>", "<ESC>"},
       TwoEscapes,
       4000},
      {"ToggleFixed closed", TKeypad::Closed, Op(&TKeyCommands::ToggleFixed), {"FIXED"}, "", 0},
      {"ToggleFixed open", TKeypad::NeverCloses, Op(&TKeyCommands::ToggleFixed), {"FIXED"}, "+D@0 -D@0", 0},
      {"ToggleJogNext closed", TKeypad::Closed, Op(&TKeyCommands::ToggleJogNext), {"JOG"}, "", 0},
      {"ToggleJogNext open", TKeypad::NeverCloses, Op(&TKeyCommands::ToggleJogNext), {"JOG"}, "+J@0 -J@0", 0},
      {"Custom empty", TKeypad::Closed, Text(""), {"[]"}, "", 0},
      {"Custom empty keypad closes",
       TKeypad::ClosesAtFirstEscape,
       Text(""),
       {"[]", "Close Keypad", "<ESC>"},
       EscAt0,
       2000},
      {"Custom map",
       TKeypad::Closed,
       Text("a+,-./=\\ Z"),
       {"[a+,-./=\\ Z]"},
       "+x61@0 -x61@0 +x6B@500 -x6B@500 +xBC@1000 -xBC@1000 +x6D@1500 -x6D@1500 +x6E@2000 -x6E@2000 "
       "+x6F@2500 -x6F@2500 +xBB@3000 -xBB@3000 +xDC@3500 -xDC@3500 +SPC@4000 -SPC@4000 +Z@4500 -Z@4500",
       5000},
      {"Custom with CR",
       TKeypad::Closed,
       Text("G0\rX"),
       {"[G0\rX]"},
       "+G@0 -G@0 +0@500 -0@500 +RET@1000 -RET@1000 +X@1500 -X@1500",
       2000},
      {"Custom C1 without dialog", TKeypad::Closed, Text("C1,3"), {"[C1,3]"}, "+C@0 -C@0 +1@500 -1@500", 6000},
      {"Custom c1 lower case", TKeypad::Closed, Text("c1"), {"[c1]"}, "+x63@0 -x63@0 +1@500 -1@500", 6000},
      {"Custom C1 keypad stays",
       TKeypad::NeverCloses,
       Text("C1"),
       {"[C1]", "Close Keypad", "<ESC>", "<ESC>"},
       TwoEscapes + " +C@4000 -C@4000 +1@4500 -1@4500",
       10000},
      {"Custom plain keys",
       TKeypad::Closed,
       Text("!(`{"),
       {"[!(`{]"},
       "+PGUP@0 -PGUP@0 +DOWN@500 -DOWN@500 "
       "+x60@1000 -x60@1000 +x7B@1500 -x7B@1500",
       2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetCase();
    OpenKeypad(c.Keypad);
    int64_t start = FClock.NowMs();
    c.Operation(FCommands);
    EXPECT_EQ(FLog, c.Log);
    EXPECT_EQ(Events(), c.Keys);
    EXPECT_EQ(FClock.NowMs() - start, c.Duration);
  }
}

TEST_F(KeyCommandsTest, CustomC1WaitsForToolDialogThenTypesTheRest) {
  FToolDialogOnOne = true;
  FCommands.ExecuteCustomCommand(Id, 1, "C1,3");
  EXPECT_EQ(FLog, std::vector<std::string>{"[C1,3]"});
  // The dialog is there at the first look: no wait beyond the character waits.
  EXPECT_EQ(Events(), "+C@0 -C@0 +1@500 -1@500 +xBC@1000 -xBC@1000 +3@1500 -3@1500");
  EXPECT_EQ(FClock.NowMs(), 2000);
}

// A text that would press a key outside the control software's keyboard is refused whole, before
// anything is logged as typed or any key goes down; the error names the character.
TEST_F(KeyCommandsTest, CustomTextsThatWouldPressSystemKeysAreRefusedWhole) {
  struct TCase {
    std::string Text;
    std::string Error;
  };
  const TCase cases[] = {
      {"[CMD\r", "\"[\" (U+005B) would press the Windows key"},
      {"ZZ]", "\"]\" (U+005D) would press the menu key"},
      {"A\x12", "U+0012 would press a modifier key (Alt)"},
      {"\x10", "U+0010 would press a modifier key (Shift)"},
      {"\x11", "U+0011 would press a modifier key (Ctrl)"},
      {"\xC2\xA2", "U+00A2 would press a modifier key (Ctrl)"},
      {"C\x01", "U+0001 would press a mouse button"},
      {"\x06", "U+0006 would press a mouse button"},
      {"\xC2\xA6", "U+00A6 would press a browser, media or launch key"},
      {"\xC2\xAD", "U+00AD would press a browser, media or launch key"},
      {"\xC2\xB6", "U+00B6 would press a browser, media or launch key"},
      {"_", "\"_\" (U+005F) would press a key the control software does not use"},
      {"\t", "U+0009 would press a key the control software does not use"},
      {"\x1B", "U+001B would press a key the control software does not use"},
      {"*", "\"*\" (U+002A) would press a key the control software does not use"},
      {"|", "\"|\" (U+007C) would press a key the control software does not use"},
      {"@", "\"@\" (U+0040) would press a key the control software does not use"},
      {"A\xC3\xA9", "U+00E9 would press a key the control software does not use"},
      {"A\xE2\x82\xAC", "U+20AC would press a key the control software does not use"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Error);
    ResetCase();
    try {
      FCommands.ExecuteCustomCommand(Id, 1, c.Text);
      ADD_FAILURE() << "not refused";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "Command text refused: " + c.Error);
    }
    EXPECT_EQ(Events(), "");
    EXPECT_EQ(FLog, std::vector<std::string>{"[" + c.Text + "] refused: " + c.Error});
  }
}

// Two 30-character fields (command and default input) and a little room for what a client puts
// between and after them.
TEST_F(KeyCommandsTest, CustomTextLongerThanTheStoreHoldsIsRefused) {
  FCommands.ExecuteCustomCommand(Id, 1, std::string(64, 'A'));
  EXPECT_EQ(FKeyboard.Events().size(), 128u);
  ResetCase();
  for (const std::string& text : {std::string(65, 'A'), std::string(100000, 'A'), std::string(64, 'A') + "\xC3\xA9"}) {
    try {
      FCommands.ExecuteCustomCommand(Id, 1, text);
      ADD_FAILURE() << "not refused";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Command text refused: ", 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(Events(), "");
}

// A typing command (a custom text, a two-letter command) ends before its next key once its device
// is no longer approved or the server is closing.
TEST_F(KeyCommandsTest, TypingStopsBeforeItsNextKeyWhenRevokedOrClosing) {
  struct TCase {
    const char* Name;
    std::function<void(TKeyCommands&)> Stop;
    const char* Error;
  };
  const TCase cases[] = {
      {"revoked", [this](TKeyCommands&) { FDevices.Load(TIniFile(FDir.File("empty.ini"))); }, "Device not authorised"},
      {"closing", [](TKeyCommands& k) { k.StopCommands(); }, TKeyCommands::ServerClosingMessage},
  };
  const struct {
    std::function<void(TKeyCommands&)> Run;
    uint8_t StopAfter;
    const char* Keys;
  } typing[] = {
      {[](TKeyCommands& k) { k.ExecuteCustomCommand(Id, 1, "ABCD"); }, 'B', "+A@0 -A@0 +B@500 -B@500"},
      {[](TKeyCommands& k) { k.ZeroXY(Id, 1); }, 'Z', "+Z@0 -Z@0"},
  };
  for (const auto& c : cases) {
    for (const auto& t : typing) {
      SCOPED_TRACE(std::string(c.Name) + " " + t.Keys);
      SetUp();
      ResetCase();
      TKeyCommands commands{FWindows, FKeyboard, FClock, FValues, FDevices};
      FKeyboard.SetOnKey([&](const TKeyEventRecord& e) {
        if (e.IsUp() && e.VirtualKey == t.StopAfter) c.Stop(commands);
      });
      try {
        t.Run(commands);
        ADD_FAILURE() << "not stopped";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), c.Error);
      }
      EXPECT_EQ(Events(), t.Keys);
    }
  }
}

TEST_F(KeyCommandsTest, ToolDialogTest) {
  struct TCase {
    const char* Class;
    bool Visible;
    const char* Static;  // nullptr: no Static child
    bool Found;
  };
  const TCase cases[] = {
      {"#32770", true, "Change Tool now", true}, {"#32770", true, "TOOLING", true}, {"#32770", false, "Tool", false},
      {"#32771", true, "Tool", false},           {"#32770", true, nullptr, false},  {"#32770", true, "Spindle", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Class + std::string(c.Static ? c.Static : "-"));
    TSimWindowSystem windows;
    TKeyCommands commands{windows, FKeyboard, FClock, FValues, FDevices};
    TWindowHandle dlg = windows.CreateWindow(c.Class, "Tool", 0, c.Visible);
    windows.CreateWindow("Button", "Tool", dlg);
    if (c.Static) windows.CreateWindow("Static", c.Static, dlg);
    windows.CreateWindow("Static", "second tool label", dlg);
    if (!c.Static) windows.DestroyWindow(windows.FindChild(dlg, 0, "Static"));
    EXPECT_EQ(commands.Strokes().ToolDialogOpen(), c.Found);
  }
}

// The search compares class names and titles without regard to letter case, as the system's own.
TEST_F(KeyCommandsTest, KeypadIdentification) {
  struct TCase {
    const char* Class;
    const char* Title;
    bool Found;
  };
  FValues.Set(ServerIni::KeyPadClassName, "TMyPad");
  FValues.Set(ServerIni::KeyPadWindowText, "Pad 2");
  const TCase cases[] = {{"ThunderRT6FormDC", "KeyPad", true},
                         {"ThunderRT6FormDC", "Vantrel KeyPad", true},
                         {"TMyPad", "Pad 2", true},
                         {"ThunderRT6FormDC", "Keypad", true},
                         {"thunderrt6formdc", "KEYPAD", true},
                         {"TMYPAD", "pad 2", true},
                         {"ThunderRT6FormDC", "KeyPad 2", false},
                         {"TMyPad", "KeyPad", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Class) + "/" + c.Title);
    TWindowHandle w = FWindows.CreateWindow(c.Class, c.Title);
    EXPECT_EQ(FCommands.Strokes().FindKeypadWindow(), c.Found ? w : 0);
    FWindows.DestroyWindow(w);
  }
  // The running identification is read at every use.
  TWindowHandle w = FWindows.CreateWindow("TOther", "Pad 3");
  EXPECT_EQ(FCommands.Strokes().FindKeypadWindow(), 0u);
  FValues.Set(ServerIni::KeyPadClassName, "TOther");
  FValues.Set(ServerIni::KeyPadWindowText, "Pad 3");
  EXPECT_EQ(FCommands.Strokes().FindKeypadWindow(), w);
}

TEST_F(KeyCommandsTest, ToggleKeypadReportsTheStateAfterwards) {
  EXPECT_FALSE(FCommands.ToggleKeypad(Id, 1));  // K is sent, nothing opens
  EXPECT_EQ(Events(), "+K@0 -K@0");
  EXPECT_EQ(FLog, std::vector<std::string>{"Open Keypad"});
  FOpensOnK = true;
  EXPECT_TRUE(FCommands.ToggleKeypad(Id, 1));
  FKeypad = TKeypad::ClosesAtFirstEscape;
  EXPECT_FALSE(FCommands.ToggleKeypad(Id, 1));
  EXPECT_EQ(FLog, (std::vector<std::string>{"Open Keypad", "Open Keypad", "Close Keypad", "<ESC>"}));
  EXPECT_EQ(Events(), "+K@0 -K@0 +K@2000 -K@2000 +ESC@4000 -ESC@4000");
}

TEST_F(KeyCommandsTest, JogKeysWithSwapAndMouseUpReleasesEverything) {
  // The control software's keys for the directions it knows (its side of the contract); every other
  // direction of the list presses what its row says.
  const std::map<std::string, std::pair<std::string, std::string>> controlKeys = {
      {"NegX", {"LEFT", "UP"}},  {"PosX", {"RIGHT", "DOWN"}}, {"NegY", {"DOWN", "LEFT"}},
      {"PosY", {"UP", "RIGHT"}}, {"NegZ", {"PGDN", "PGDN"}},  {"PosZ", {"PGUP", "PGUP"}},
  };
  size_t known = 0;
  for (const TJogAxisInfo& a : JogAxes) {
    auto control = controlKeys.find(a.Name);
    known += control != controlKeys.end();
    for (bool swap : {false, true}) {
      SCOPED_TRACE(std::string(a.Name) + (swap ? " swapped" : ""));
      ResetCase();
      OpenKeypad(TKeypad::NeverCloses);  // a jog never looks at the KeyPad
      FValues.Set(ServerIni::SwapXY, swap);
      (FCommands.*JogOperation(a.Axis))(Id, 1);
      std::string key = KeyName(uint8_t(swap ? a.SwappedKey : a.Key));
      if (control != controlKeys.end()) EXPECT_EQ(key, swap ? control->second.second : control->second.first);
      EXPECT_EQ(FLog, std::vector<std::string>{a.Name});
      EXPECT_EQ(Events(), "+" + key + "@0");
      FCommands.MouseUp(Id, 1);
      EXPECT_EQ(FLog, std::vector<std::string>{a.Name});  // MouseUp logs nothing
      // The Left arrow is always released first; the key really pressed follows.
      std::string expected = "+" + key + "@0 -LEFT@0";
      if (key != "LEFT") expected += " -" + key + "@0";
      EXPECT_EQ(Events(), expected);
      EXPECT_TRUE(FKeyboard.KeysDown().empty());
      EXPECT_TRUE(FCommands.HeldKeys().empty());
    }
  }
  EXPECT_EQ(known, controlKeys.size());
}

// A jog key's release reaches the program that took its press whatever window has the keyboard focus
// when it is sent (the Devices window after its confirmation box, a message box, another program):
// there it is posted to the window that took the press, besides the input stream. The server never
// moves the focus.
TEST_F(KeyCommandsTest, HeldKeysReleaseReachesTheProgramThatTookThePress) {
  const TWindowHandle control = FWindows.CreateWindow("ThunderRT6FormDC", "Control");
  const TWindowHandle controlChild = FWindows.CreateWindow("ThunderRT6UserControlDC", "", control);
  const TWindowHandle devices = FWindows.CreateWindow("TfrmDevices", "Devices");
  FValues.Set(ServerIni::JogHoldSeconds, 5);
  struct TCase {
    const char* Name;
    TWindowHandle FocusAtPress, FocusAtRelease;
    std::function<void()> Release;
    std::string Keys;
  };
  const std::string reachedControl = "+RIGHT -RIGHT -RIGHT>control";
  const std::vector<TCase> cases = {
      {"revoked in the Devices window", control, devices, [&] { FCommands.ReleaseDeviceKeys(Id); }, reachedControl},
      {"hold limit", control, devices,
       [&] {
         FClock.Advance(5000);
         FCommands.ReleaseIdleKeys();
       },
       reachedControl},
      {"link end", control, devices, [&] { FCommands.ReleaseConnectionKeys(1); }, reachedControl},
      {"exit", control, devices, [&] { FCommands.ReleaseAllKeys(); }, reachedControl},
      {"MouseUp from another program's window", control, devices, [&] { FCommands.MouseUp(Id, 1); },
       "+RIGHT -LEFT -RIGHT -RIGHT>control"},
      {"focus still in the control software", control, controlChild, [&] { FCommands.ReleaseDeviceKeys(Id); },
       "+RIGHT -RIGHT"},
      {"nothing had the focus at the press", 0, devices, [&] { FCommands.ReleaseDeviceKeys(Id); }, "+RIGHT -RIGHT"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetCase();
    FWindows.SetFocus(c.FocusAtPress);
    FCommands.MouseDownPosX(Id, 1);
    FWindows.SetFocus(c.FocusAtRelease);
    c.Release();
    std::string keys;
    for (const auto& e : FKeyboard.Events()) {
      if (!keys.empty()) keys += ' ';
      keys += (e.IsUp() ? "-" : "+") + KeyName(e.VirtualKey);
      if (e.PostedTo) keys += e.PostedTo == control ? ">control" : ">other";
      if (e.PostedTo) EXPECT_EQ(e.ScanCode, FKeyboard.MapVirtualKey(e.VirtualKey));
    }
    EXPECT_EQ(keys, c.Keys);
    EXPECT_TRUE(FKeyboard.KeysDown().empty());
  }
  // The window that took the press has gone meanwhile: nothing to post to.
  ResetCase();
  const TWindowHandle gone = FWindows.CreateWindow("ThunderRT6FormDC", "Gone");
  FWindows.SetFocus(gone);
  FCommands.MouseDownPosX(Id, 1);
  FWindows.DestroyWindow(gone);
  FWindows.SetFocus(devices);
  FCommands.ReleaseDeviceKeys(Id);
  EXPECT_EQ(Events(), "+RIGHT@0 -RIGHT@0");
}

TEST_F(KeyCommandsTest, UnknownDeviceIsRefusedBeforeAnything) {
  OpenKeypad(TKeypad::ClosesAtFirstEscape);
  FCommands.MouseDownNegX(Id, 1);
  FKeyboard.Clear();
  FLog.clear();
  std::vector<std::function<void(const std::string&)>> ops = {
      [&](const std::string& d) { FCommands.Escape(d, 1); },
      [&](const std::string& d) { FCommands.PressEnter(d, 1); },
      [&](const std::string& d) { FCommands.PressSpaceBar(d, 1); },
      [&](const std::string& d) { FCommands.OpenKeypad(d, 1); },
      [&](const std::string& d) { FCommands.CloseKeypad(d, 1); },
      [&](const std::string& d) { FCommands.ToggleKeypad(d, 1); },
      [&](const std::string& d) { FCommands.ToggleFixed(d, 1); },
      [&](const std::string& d) { FCommands.ToggleJogNext(d, 1); },
      [&](const std::string& d) { FCommands.ZeroXY(d, 1); },
      [&](const std::string& d) { FCommands.ZeroZ(d, 1); },
      [&](const std::string& d) { FCommands.ZeroZPlate(d, 1); },
      [&](const std::string& d) { FCommands.HomeXY(d, 1); },
      [&](const std::string& d) { FCommands.JogHome(d, 1); },
      [&](const std::string& d) { FCommands.MouseUp(d, 1); },
      [&](const std::string& d) { FCommands.ExecuteCustomCommand(d, 1, "C1"); },
  };
  for (const TJogAxisInfo& a : JogAxes)
    ops.push_back([&, jog = JogOperation(a.Axis)](const std::string& d) { (FCommands.*jog)(d, 1); });
  for (const std::string& device : {std::string("unknown"), std::string(""), Id + "=x"}) {
    for (size_t i = 0; i < ops.size(); ++i) {
      SCOPED_TRACE(device + " op " + std::to_string(i));
      try {
        ops[i](device);
        ADD_FAILURE() << "not refused";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Device not authorised");
      }
    }
  }
  EXPECT_TRUE(FLog.empty());
  EXPECT_EQ(Events(), "");
  EXPECT_EQ(FClock.NowMs(), 0);
  // Letter case does not matter.
  std::string upper = Id;
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  FCommands.MouseUp(Id, 1);  // no command types while the jog key is held
  FCommands.PressEnter(upper, 1);
  EXPECT_EQ(FLog, std::vector<std::string>{"<CR>"});
}

TEST_F(KeyCommandsTest, WithoutLogSinkKeysAreStillSent) {
  TKeyCommands commands{FWindows, FKeyboard, FClock, FValues, FDevices};
  commands.ZeroXY(Id, 1);
  EXPECT_EQ(Events(), "+Z@0 -Z@0 +2@500 -2@500");
}

TEST_F(KeyCommandsTest, CommandsOfTwoConnectionsNeverInterleave) {
  // Every key event gives the other thread a chance to run; a command's events must stay together.
  FKeyboard.SetOnKey([](const TKeyEventRecord&) { std::this_thread::yield(); });
  OpenKeypad(TKeypad::Closed);
  constexpr int Rounds = 200;
  std::atomic<bool> go{false};
  auto run = [&](uint64_t connection) {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < Rounds; ++i) {
      if (connection == 1) FCommands.ZeroXY(Id, connection);
      else FCommands.ExecuteCustomCommand(Id, connection, "HJ");
    }
  };
  std::thread a(run, 1), b(run, 2);
  go = true;
  a.join();
  b.join();
  auto events = FKeyboard.Events();
  ASSERT_EQ(events.size(), size_t(Rounds * 2 * 4));
  for (size_t i = 0; i < events.size(); i += 4) {
    std::string group;
    for (size_t j = i; j < i + 4; ++j) group += KeyName(events[j].VirtualKey);
    EXPECT_TRUE(group == "ZZ22" || group == "HHJJ") << group << " at " << i;
  }
}

TEST_F(KeyCommandsTest, HoldLimitReleasesKeysWhoseHoldersAllWentQuiet) {
  const std::string other = "0d9e8f7a-1111-4c55-9a51-3e2d8f0c7b22";
  TIniFile ini(FDir.File("settings.ini"));
  ini.WriteString(ServerIni::DevicesSection, other, other);
  FDevices.Load(ini);
  ASSERT_EQ(FValues.Get(ServerIni::JogHoldSeconds), 5);  // the default
  auto idle = [&] { return FCommands.ReleaseIdleKeys(); };
  const std::vector<uint16_t> none;

  FCommands.MouseDownPosX(Id, 1);  // Right, connection 1
  FClock.Advance(4999);
  EXPECT_EQ(idle(), none);
  FCommands.NoteCall(7, Upper(Id));  // the same device on another connection (a REST poll)
  FClock.Advance(4999);
  EXPECT_EQ(idle(), none);
  FCommands.NoteCall(1, "");  // the holder's own connection, a call without a device ID
  FClock.Advance(4999);
  EXPECT_EQ(idle(), none);
  FCommands.NoteCall(9, other);  // anyone else renews nothing
  FCommands.NoteCall(9, "");
  FClock.Advance(1);
  FLog.clear();
  EXPECT_EQ(idle(), (std::vector<uint16_t>{0x27}));
  EXPECT_TRUE(FKeyboard.KeysDown().empty());
  EXPECT_EQ(FLog, std::vector<std::string>{"Right arrow released: no call from its client for 5 s"});
  EXPECT_EQ(idle(), none);

  // A key held by two clients stays down while either of them calls.
  FCommands.MouseDownNegZ(Id, 1);
  FCommands.MouseDownNegZ(other, 2);
  FCommands.MouseDownPosY(Id, 1);
  FClock.Advance(3000);
  FCommands.NoteCall(2, "");
  FClock.Advance(2000);
  EXPECT_EQ(idle(), (std::vector<uint16_t>{0x26}));  // Up goes, Page Down is still wanted by 2
  EXPECT_EQ(FKeyboard.KeysDown(), (std::vector<uint8_t>{0x22}));
  FClock.Advance(3000);
  EXPECT_EQ(idle(), (std::vector<uint16_t>{0x22}));

  // 0: no limit; the running value is read at each check.
  FValues.Set(ServerIni::JogHoldSeconds, 0);
  FCommands.MouseDownNegX(Id, 1);
  FClock.Advance(3600 * 1000);
  EXPECT_EQ(idle(), none);
  FValues.Set(ServerIni::JogHoldSeconds, 2);
  EXPECT_EQ(idle(), (std::vector<uint16_t>{0x25}));
  EXPECT_TRUE(FCommands.HeldKeys().empty());
}

TEST_F(KeyCommandsTest, WatchdogReleasesEveryQuietHoldAlsoAfterSleepingWithNothingHeld) {
  // The watchdog sleeps while nothing is held; each hold must wake it, the first one, one that
  // starts after every key went up, and one that starts just as it goes back to sleep.
  TJogHoldWatchdog watchdog(FCommands);
  const auto upWithin = [&](int64_t quietMs) {
    FClock.Advance(quietMs);
    return test::WaitFor([&] { return FKeyboard.KeysDown().empty(); });
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    FCommands.MouseDownPosX(Id, 1);
    ASSERT_EQ(FKeyboard.KeysDown(), (std::vector<uint8_t>{0x27}));
    EXPECT_TRUE(upWithin(5000));
  }
  // Released by MouseUp, then held again at once.
  FCommands.MouseDownNegY(Id, 2);
  FCommands.MouseUp(Id, 2);
  FCommands.MouseDownNegY(Id, 2);
  ASSERT_EQ(FKeyboard.KeysDown(), (std::vector<uint8_t>{0x28}));
  EXPECT_TRUE(upWithin(5000));
}

TEST_F(KeyCommandsTest, ReleasesAndJogPressesNeverQueueBehindARunningCommand) {
  // A 20-character custom command of connection 1 stops inside its fifth character until the gate
  // opens, holding the command lock. (No jog key is held: none can be while a command types.)
  std::promise<void> gate, stopped;
  std::shared_future<void> open = gate.get_future().share();
  FKeyboard.SetOnKey([&](const TKeyEventRecord& e) {
    if (e.VirtualKey == 'E' && !e.IsUp()) {
      stopped.set_value();
      open.wait();
    }
  });
  auto typing = std::async(std::launch::async, [&] { FCommands.ExecuteCustomCommand(Id, 1, "ABCDEFGHIJKLMNOPQRST"); });
  stopped.get_future().wait();

  auto others = std::async(std::launch::async, [&] {
    std::string refused;
    try {
      FCommands.MouseDownPosY(Id, 2);
    } catch (const Exception& e) {
      refused = e.what();
    }
    FCommands.ReleaseConnectionKeys(3);  // connection 3 ends
    FClock.Advance(60000);
    FCommands.ReleaseIdleKeys();  // the hold limit
    FCommands.MouseUp(Id, 2);     // the Left arrow's release
    return refused;
  });
  bool finished = others.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!finished) gate.set_value();
  ASSERT_TRUE(finished) << "a release or a jog press waited for the running command";
  EXPECT_EQ(others.get(), JogRefusedBusyMessage);
  gate.set_value();
  typing.get();

  std::string keys;
  for (const auto& e : FKeyboard.Events()) keys += (e.IsUp() ? " -" : " +") + KeyName(e.VirtualKey);
  // MouseUp's release falls between the command's fifth press and its release; the command goes on.
  const std::string expected = " +A -A +B -B +C -C +D -D +E -LEFT -E +F -F +G";
  EXPECT_EQ(keys.substr(0, expected.size()), expected);
  EXPECT_EQ(keys.substr(keys.size() - 6), " +T -T");
  EXPECT_TRUE(FKeyboard.KeysDown().empty());
  EXPECT_NE(std::find(FLog.begin(), FLog.end(), "PosY refused: another command is running"), FLog.end());
}

// The converse of a press refused while a command types: while any jog key is held, whoever holds
// it, a command that types keys is refused at once and types nothing; jog presses, MouseUp and the
// other releases still work, and the command runs once no key is held.
TEST_F(KeyCommandsTest, TypingCommandsAreRefusedWhileAnyJogKeyIsHeld) {
  const std::string other = "0d9e8f7a-1111-4c55-9a51-3e2d8f0c7b22";
  TIniFile ini(FDir.File("settings.ini"));
  ini.WriteString(ServerIni::DevicesSection, other, other);
  FDevices.Load(ini);
  using TCommand = std::function<void(const std::string&, uint64_t)>;
  const struct {
    const char* Log;
    TCommand Run;
  } commands[] = {
      {"<ESC>", [&](auto& d, uint64_t c) { FCommands.Escape(d, c); }},
      {"<CR>", [&](auto& d, uint64_t c) { FCommands.PressEnter(d, c); }},
      {"<SPACE>", [&](auto& d, uint64_t c) { FCommands.PressSpaceBar(d, c); }},
      {"Open Keypad", [&](auto& d, uint64_t c) { FCommands.OpenKeypad(d, c); }},
      {"Close Keypad", [&](auto& d, uint64_t c) { FCommands.CloseKeypad(d, c); }},
      {"Toggle Keypad", [&](auto& d, uint64_t c) { FCommands.ToggleKeypad(d, c); }},
      {"FIXED", [&](auto& d, uint64_t c) { FCommands.ToggleFixed(d, c); }},
      {"JOG", [&](auto& d, uint64_t c) { FCommands.ToggleJogNext(d, c); }},
      {"[Z2]", [&](auto& d, uint64_t c) { FCommands.ZeroXY(d, c); }},
      {"[ZZ]", [&](auto& d, uint64_t c) { FCommands.ZeroZ(d, c); }},
      {"[C2]", [&](auto& d, uint64_t c) { FCommands.ZeroZPlate(d, c); }},
      {"[C3]", [&](auto& d, uint64_t c) { FCommands.HomeXY(d, c); }},
      {"[JH]", [&](auto& d, uint64_t c) { FCommands.JogHome(d, c); }},
      {"[G0 X1]", [&](auto& d, uint64_t c) { FCommands.ExecuteCustomCommand(d, c, "G0 X1"); }},
  };
  // Who holds the key against who sends the command, and how the key comes up again.
  const struct {
    const char* Name;
    std::string HolderDevice;
    uint64_t HolderConnection;
    std::string Sender;  // device; its connection is 1
    std::function<void()> Release;
  } holds[] = {
      {"the sender itself", Id, 1, Upper(Id), [&] { FCommands.MouseUp(Id, 1); }},
      {"the sender's device on another connection", Id, 2, Id, [&] { FCommands.ReleaseConnectionKeys(2); }},
      {"another device", other, 2, Id, [&] { FCommands.MouseUp(Id, 1); }},
      {"another device, gone quiet", other, 2, Id,
       [&] {
         FClock.Advance(5000);
         FCommands.ReleaseIdleKeys();
       }},
  };
  const std::string refusedLog = " refused: a jog key is held";
  for (const auto& h : holds) {
    for (const auto& c : commands) {
      SCOPED_TRACE(std::string(h.Name) + ": " + c.Log);
      ResetCase();
      OpenKeypad(TKeypad::ClosesAtFirstEscape);  // every command would type something
      FCommands.MouseDownPosX(h.HolderDevice, h.HolderConnection);
      FKeyboard.Clear();
      FLog.clear();
      int64_t start = FClock.NowMs();
      try {
        c.Run(h.Sender, 1);
        ADD_FAILURE() << "not refused";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), CommandRefusedJogHeldMessage);
      }
      EXPECT_EQ(Events(), "");
      EXPECT_EQ(FLog, std::vector<std::string>{c.Log + refusedLog});
      EXPECT_EQ(FClock.NowMs(), start);
      // Jog presses still work, for anyone; the key stays down.
      FCommands.MouseDownPosZ(h.Sender, 1);
      EXPECT_EQ(FCommands.HeldKeys(), (std::vector<uint16_t>{0x27, 0x21}));
      FCommands.MouseUp(h.Sender, 1);
      FCommands.MouseDownPosX(h.HolderDevice, h.HolderConnection);
      h.Release();
      EXPECT_TRUE(FKeyboard.KeysDown().empty());
      ASSERT_TRUE(FCommands.HeldKeys().empty());
      FLog.clear();
      c.Run(h.Sender, 1);  // no key held: the command runs
      ASSERT_FALSE(FLog.empty());
      EXPECT_EQ(FLog.front().find(refusedLog), std::string::npos) << FLog.front();
    }
  }
}

}  // namespace
}  // namespace vantrel
