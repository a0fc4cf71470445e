// Keystroke operations and device approval through the Windows roles, against the stand-in control
// program: what arrives there, in which order and how far apart; and the approval box.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "WineHarness.h"
#include "WineConsts.h"
#include "core/base/DeviceCode.h"

using namespace vantrel::wine;

namespace {

const char* MainTitle = "Vantrel Control Software";

struct TLogLine {
  unsigned long Time = 0;
  std::string Kind;  // "key" or "event"
  std::string What;  // "down"/"up" or the event
  unsigned Key = 0;
};

class KeysStandIn : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }
  void TearDown() override { Stop(); }

  static TWineSession& W() { return TWineSession::Get(); }

  void Start(std::vector<std::string> options) {
    FLog = W().StateDir() + "/standin-keys.log";
    std::filesystem::remove(FLog);
    options.insert(options.begin(), {"--log", "Z:" + FLog});
    FStandIn = std::make_unique<TWineProcess>(W().Exe("src/standin/VantrelStandIn.exe"), options);
    ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", MainTitle, 15000));
    Focus();
  }
  void Stop() {
    if (!FStandIn) return;
    W().Post("ThunderRT6FormDC", MainTitle, WM_CLOSE_);
    FStandIn->Wait(10000);
    FStandIn.reset();
  }
  // Tray windows of other programs may hold the activation: give it back to the stand-in.
  void Focus() {
    size_t before = Events("foreground").size();
    ASSERT_TRUE(W().Post("ThunderRT6FormDC", MainTitle, SI_FOREGROUND));
    ASSERT_TRUE(WaitUntil([&] { return Events("foreground").size() > before; }, 5000));
  }

  TDriverResult Probe(const std::vector<std::string>& args) {
    return W().RunToEnd(W().Exe("src/standin/VantrelKeysProbe.exe"), args);
  }

  std::vector<TLogLine> Lines() {
    std::vector<TLogLine> out;
    std::istringstream in(ReadFile(FLog));
    std::string line;
    while (std::getline(in, line)) {
      TLogLine l;
      std::istringstream ls(line);
      ls >> l.Time >> l.Kind;
      if (l.Kind == "key") {
        ls >> l.What >> std::hex >> l.Key;
      } else {
        std::getline(ls >> std::ws, l.What);
      }
      out.push_back(l);
    }
    return out;
  }
  std::vector<TLogLine> Keys() {
    std::vector<TLogLine> k;
    for (auto& l : Lines())
      if (l.Kind == "key") k.push_back(l);
    return k;
  }
  std::vector<TLogLine> Events(const std::string& what) {
    std::vector<TLogLine> e;
    for (auto& l : Lines())
      if (l.Kind == "event" && l.What == what) e.push_back(l);
    return e;
  }
  // "d5A u5A d32 u32": the keys that arrived since the mark.
  std::string KeyText(size_t from = 0) {
    std::string s;
    auto k = Keys();
    for (size_t i = from; i < k.size(); ++i) {
      char b[8];
      std::snprintf(b, sizeof b, "%s%02X", k[i].What == "down" ? "d" : "u", k[i].Key);
      s += (s.empty() ? "" : " ") + std::string(b);
    }
    return s;
  }
  unsigned long DownTime(unsigned key, size_t nth = 0) {
    for (auto& l : Keys())
      if (l.What == "down" && l.Key == key && nth-- == 0) return l.Time;
    ADD_FAILURE() << "no press of " << key;
    return 0;
  }

  std::string FLog;
  std::unique_ptr<TWineProcess> FStandIn;
};

TEST_F(KeysStandIn, ZeroXYSendsZThenTwoHalfASecondApart) {
  auto r = Probe({"ZeroXY"});
  EXPECT_EQ(r.Out, "log: [Z2]\nok\n");
  ASSERT_TRUE(WaitUntil([&] { return Keys().size() >= 4; }, 5000));
  EXPECT_EQ(KeyText(), "d5A u5A d32 u32");
  long gap = long(DownTime(0x32) - DownTime(0x5A));
  EXPECT_GE(gap, 400);
  EXPECT_LE(gap, 1000);
  EXPECT_EQ(Events("command Z2").size(), 1u);
}

TEST_F(KeysStandIn, KeypadOpensWithKAndClosesWithEscape) {
  auto r = Probe({"OpenKeypad"});
  EXPECT_EQ(r.Out, "log: Open Keypad\nok\n");
  EXPECT_TRUE(W().WaitWindow("ThunderRT6FormDC", "KeyPad", 5000));
  EXPECT_EQ(KeyText(), "d4B u4B");
  // Open already: nothing is sent.
  EXPECT_EQ(Probe({"OpenKeypad"}).Out, "log: Open Keypad\nok\n");
  EXPECT_EQ(Probe({"ToggleFixed"}).Out, "log: FIXED\nok\n");
  r = Probe({"CloseKeypad"});
  EXPECT_EQ(r.Out, "log: Close Keypad\nlog: <ESC>\nok\n");  // closed at the first Escape
  EXPECT_TRUE(W().WaitGone("ThunderRT6FormDC", "KeyPad", 5000));
  EXPECT_EQ(KeyText(), "d4B u4B d44 u44 d1B u1B");
  EXPECT_EQ(Events("keypad-fixed on").size(), 1u);
}

TEST_F(KeysStandIn, ZeroXYClosesAnOpenKeypadFirst) {
  Probe({"OpenKeypad"});
  ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", "KeyPad", 5000));
  auto r = Probe({"ZeroXY"});
  EXPECT_EQ(r.Out, "log: [Z2]\nlog: Close Keypad\nlog: <ESC>\nok\n");
  ASSERT_TRUE(WaitUntil([&] { return Keys().size() >= 8; }, 5000));
  EXPECT_EQ(KeyText(2), "d1B u1B d5A u5A d32 u32");
  long wait = long(DownTime(0x5A) - DownTime(0x1B));
  EXPECT_GE(wait, 1900);
  EXPECT_LE(wait, 2600);
  EXPECT_EQ(Events("command Z2").size(), 1u);
}

TEST_F(KeysStandIn, KeypadThatNeverClosesGetsTwoEscapes) {
  Stop();
  Start({"--keypad-never-closes"});
  Probe({"ToggleKeypad"});
  ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", "KeyPad", 5000));
  auto r = Probe({"ToggleKeypad"});
  EXPECT_EQ(r.Out, "log: Close Keypad\nlog: <ESC>\nlog: <ESC>\ntrue\n");
  EXPECT_EQ(KeyText(), "d4B u4B d1B u1B d1B u1B");
  long gap = long(DownTime(0x1B, 1) - DownTime(0x1B, 0));
  EXPECT_GE(gap, 3900);
  EXPECT_LE(gap, 4800);
}

TEST_F(KeysStandIn, JogKeysArePressedAndReleased) {
  // Press, 300 ms, MouseUp: the Left arrow's release, then the key really held.
  EXPECT_EQ(Probe({"jog", "MouseDownPosX", "300"}).Out, "log: PosX\nok\n");
  // Press, 300 ms, the connection ends: its key comes up.
  EXPECT_EQ(Probe({"hold", "MouseDownNegZ", "300"}).Out, "log: NegZ\nok\n");
  ASSERT_TRUE(WaitUntil([&] { return Keys().size() >= 5; }, 5000));
  EXPECT_EQ(KeyText(), "d27 u25 u27 d22 u22");
}

TEST_F(KeysStandIn, CustomCommandWaitsForTheToolDialog) {
  auto r = Probe({"ExecuteCustomCommand", "C1,3"});
  EXPECT_EQ(r.Out, "log: [C1,3]\nok\n");
  EXPECT_EQ(KeyText(), "d43 u43 d31 u31 dBC uBC d33 u33");
  EXPECT_EQ(Events("tool-dialog-open").size(), 1u);
  Probe({"PressEnter"});
  EXPECT_TRUE(WaitUntil([&] { return Events("tool-dialog-closed ,3").size() == 1; }, 5000));
}

// Keys that reach the open approval box (an approved device's commands type into the focused
// window, and the box takes the focus) never answer Yes: Enter and Space answer No.
TEST_F(KeysStandIn, KeysOnTheApprovalBoxNeverAnswerYes) {
  const std::string id = "7c1d2e3f-4a5b-4c6d-8e7f-a0b1c2d3e4f5";
  const std::string probe = W().Exe("src/standin/VantrelKeysProbe.exe");
  const std::string out = W().StateDir() + "/keys-probe-register.txt";
  const std::vector<std::vector<std::vector<std::string>>> cases = {
      {{"PressEnter"}},
      {{"PressSpaceBar"}},
      {{"jog", "MouseDownPosX", "100"}, {"PressEnter"}},  // an arrow key moves no focus to Yes
      {{"jog", "MouseDownNegX", "100"}, {"PressSpaceBar"}},
      {{"ExecuteCustomCommand", "Y"}, {"PressEnter"}},  // Y is no shortcut of Yes
  };
  for (const auto& keys : cases) {
    SCOPED_TRACE(keys.front().front() + (keys.size() > 1 ? " ..." : ""));
    TWineProcess reg(probe, {"register", id}, out);
    ASSERT_TRUE(W().Driver({"box", "has requested approval", "15000"}).Ok());
    std::string focus;  // the keys go where the focus is: on No, in the box in front
    EXPECT_TRUE(
        WaitUntil([&] { return (focus = W().Driver({"focus"}).Out) == "#32770 \"Confirm\"\nButton \"&No\"\n"; }, 5000))
        << focus;
    for (const auto& k : keys) Probe(k);
    EXPECT_EQ(reg.Wait(15000), 1);
    EXPECT_NE(ReadFile(out).find("error: Not approved"), std::string::npos) << ReadFile(out);
    Focus();
  }
}

TEST_F(KeysStandIn, ApprovalBoxIsAnsweredYesThenNo) {
  const std::string id = "3f2b6c1e-8d4a-4e9b-a7c5-1d0e2f3a4b5c";
  const std::string ini = W().UnixPath("C:\\ProgramData\\Quorvik\\VantrelQXServer\\VantrelKeysProbe.ini");
  std::filesystem::remove(ini);
  const std::string probe = W().Exe("src/standin/VantrelKeysProbe.exe");
  const std::string out = W().StateDir() + "/keys-probe-register.txt";
  {
    TWineProcess reg(probe, {"register", id}, out);
    std::string box = W().ClickBox("has requested approval", 6, 15000);
    EXPECT_NE(box.find("A device with ID '" + id + "'"), std::string::npos) << box;
    EXPECT_NE(box.find("has requested approval to communicate with your vantrel."), std::string::npos) << box;
    EXPECT_NE(box.find("Do you approve?"), std::string::npos) << box;
    EXPECT_NE(box.find("\n" + vantrel::DeviceCode(id) + "\n"), std::string::npos) << box;  // a line of its own
    EXPECT_EQ(reg.Wait(15000), 0);
    EXPECT_NE(ReadFile(out).find("ok"), std::string::npos);
    EXPECT_NE(ReadFile(ini).find("[Devices]\r\n" + id + "=" + id + "\r\n"), std::string::npos) << ReadFile(ini);
  }
  {
    TWineProcess reg(probe, {"register", id}, out);
    EXPECT_NE(W().ClickBox("has requested approval", 7, 15000), "");
    EXPECT_EQ(reg.Wait(15000), 1);
    EXPECT_NE(ReadFile(out).find("error: Not approved"), std::string::npos) << ReadFile(out);
    EXPECT_EQ(ReadFile(ini).find(id), std::string::npos) << ReadFile(ini);
  }
  auto r = Probe({"register", "x\r\n[Settings]"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Out.find("error: Invalid device ID"), std::string::npos) << r.Out;
}

}  // namespace
