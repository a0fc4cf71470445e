// The KeyPad finder: outline frame geometry, the outermost-window walk and the drag, with a
// scripted window system that records every outline drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "core/shell/WindowFinder.h"

using namespace vantrel;

namespace {

TEST(FrameBars, InvertedTwiceRestoresEveryPixelAndOnceInvertsExactlyTheFrame) {
  const struct { int w, h; } sizes[] = {{200, 142}, {7, 7}, {6, 6}, {5, 9}, {3, 3}, {2, 10}, {1, 1}, {0, 0}, {640, 4}};
  for (auto s : sizes) {
    std::vector<int> flips(std::size_t(s.w) * s.h, 0);
    for (const TRect& r : FrameBars(s.w, s.h)) {
      ASSERT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= s.w && r.Bottom <= s.h) << s.w << "x" << s.h;
      for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) ++flips[std::size_t(y) * s.w + x];
    }
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        bool onFrame = x < 3 || y < 3 || x >= s.w - 3 || y >= s.h - 3;
        // Each frame pixel is inverted exactly once per drawing (so twice restores it), others never.
        ASSERT_EQ(flips[std::size_t(y) * s.w + x], onFrame ? 1 : 0) << s.w << "x" << s.h << " at " << x << "," << y;
      }
  }
}

TEST(FrameBars, BarOrderAndPlacement) {
  auto b = FrameBars(200, 100);
  auto same = [](TRect r, TRect e) {
    return r.Left == e.Left && r.Top == e.Top && r.Right == e.Right && r.Bottom == e.Bottom;
  };
  EXPECT_TRUE(same(b[0], {0, 0, 200, 3}));     // top
  EXPECT_TRUE(same(b[1], {0, 3, 3, 97}));      // left
  EXPECT_TRUE(same(b[2], {197, 3, 200, 97}));  // right
  EXPECT_TRUE(same(b[3], {0, 97, 200, 100}));  // bottom
}

// Windows: parent (or owner) and whether the link is a child link.
class TFakeFinderPlatform : public IFinderPlatform {
 public:
  struct TWin {
    TWindowHandle Parent = 0;
    bool Child = false;
    std::string Title, Class;
  };
  std::map<TWindowHandle, TWin> Windows;
  TWindowHandle Pointer = 0;
  TPromptAnswer Answer = TPromptAnswer::Yes;
  std::vector<TWindowHandle> Inverted;  // every InvertFrame call, in order
  std::vector<std::string> Questions;
  std::string Status = "(unset)";
  bool TimerOn = false, FinderCursor = false;

  TWindowHandle WindowAtPointer() override { return Pointer; }
  TWindowHandle Parent(TWindowHandle w) override { return Windows.count(w) ? Windows[w].Parent : 0; }
  bool IsChild(TWindowHandle p, TWindowHandle c) override {
    for (TWindowHandle w = c; Windows.count(w) && Windows[w].Child; w = Windows[w].Parent)
      if (Windows[w].Parent == p) return true;
    return false;
  }
  void InvertFrame(TWindowHandle w) override { Inverted.push_back(w); }
  std::string Title(TWindowHandle w) override { return Windows[w].Title; }
  std::string ClassName(TWindowHandle w) override { return Windows[w].Class; }
  void SetStatusText(const std::string& t) override { Status = t; }
  void ShowFinderCursor() override { FinderCursor = true; }
  void RestorePreviousCursor() override { FinderCursor = false; }
  void StartTimer() override { TimerOn = true; }
  void StopTimer() override { TimerOn = false; }
  TPromptAnswer Ask(const std::string& text) override {
    Questions.push_back(text);
    return Answer;
  }
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  std::vector<std::string> Messages;
  // How often each window's frame was inverted: an odd count means an outline is left drawn.
  int Count(TWindowHandle w) const { return int(std::count(Inverted.begin(), Inverted.end(), w)); }
};

// KeyPad (10) with a button (11) in a panel (12); its owned pop-up (20) with a child (21); another
// program's window (30); the finder (90) with its bullseye area child (91).
enum : TWindowHandle {
  KeyPad = 10,
  Button = 11,
  Panel = 12,
  Popup = 20,
  PopupChild = 21,
  Other = 30,
  Finder = 90,
  FinderChild = 91
};

class WindowFinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    P.Windows[KeyPad] = {0, false, "KeyPad", "ThunderRT6FormDC"};
    P.Windows[Panel] = {KeyPad, true, "", "ThunderRT6Frame"};
    P.Windows[Button] = {Panel, true, "Enter", "ThunderRT6CommandButton"};
    P.Windows[Popup] = {KeyPad, false, "Jog", "ThunderRT6FormDC"};  // owned, not a child
    P.Windows[PopupChild] = {Popup, true, "", "Button"};
    P.Windows[Other] = {0, false, "Notepad", "Notepad"};
    P.Windows[Finder] = {0, false, "Find KeyPad", "TfrmFindWindow"};
    P.Windows[FinderChild] = {Finder, true, "", "msctls_statusbar32"};
  }
  void DragOver(std::initializer_list<TWindowHandle> path) {
    for (TWindowHandle w : path) {
      P.Pointer = w;
      F.Tick();
    }
  }
  TFakeFinderPlatform P;
  TWindowFinder F{P, Finder};
};

TEST_F(WindowFinderTest, OutermostWalkStopsAtOwnedPopups) {
  const struct {
    TWindowHandle from, expected;
  } cases[] = {{Button, KeyPad},      {Panel, KeyPad}, {KeyPad, KeyPad}, {Popup, Popup}, {PopupChild, Popup},
               {FinderChild, Finder}, {0, 0}};
  for (auto c : cases) EXPECT_EQ(GetOutermostWindow(P, c.from), c.expected) << c.from;
}

TEST_F(WindowFinderTest, MovingFromWindowToWindowRemovesTheOldOutlineFirstAndLeavesBothAsTheyWere) {
  F.MouseDown();
  EXPECT_TRUE(P.TimerOn);
  EXPECT_TRUE(P.FinderCursor);
  DragOver({Other, Other, Button, Panel, KeyPad});
  EXPECT_EQ(P.Inverted, (std::vector<TWindowHandle>{Other, Other, KeyPad}));  // once per window entered
  EXPECT_EQ(P.Status, "KeyPad");
  EXPECT_TRUE(F.BorderOn());
  EXPECT_EQ(F.LastWindow(), TWindowHandle(KeyPad));
  P.Answer = TPromptAnswer::Yes;
  EXPECT_TRUE(F.MouseUp());
  EXPECT_EQ(P.Count(Other) % 2, 0);
  EXPECT_EQ(P.Count(KeyPad) % 2, 0);
  EXPECT_FALSE(P.TimerOn);
}

TEST_F(WindowFinderTest, PointingAtAButtonOffersTheKeyPadWindow) {
  F.MouseDown();
  DragOver({Button});
  P.Answer = TPromptAnswer::Yes;
  ASSERT_TRUE(F.MouseUp());
  ASSERT_EQ(P.Questions.size(), 1u);
  EXPECT_EQ(P.Questions[0], "Does the Keypad window have the title: \"KeyPad\"?");
  EXPECT_EQ(F.ChosenWindowClass(), "ThunderRT6FormDC");
  EXPECT_EQ(F.ChosenWindowText(), "KeyPad");
}

TEST_F(WindowFinderTest, AnOwnedPopupIsOfferedItself) {
  F.MouseDown();
  DragOver({PopupChild});
  ASSERT_TRUE(F.MouseUp());
  EXPECT_EQ(F.ChosenWindowText(), "Jog");
}

TEST_F(WindowFinderTest, OverTheFinderTheLastOutlineGoesAndNoneIsDrawn) {
  F.MouseDown();
  DragOver({KeyPad, FinderChild, Finder});
  EXPECT_EQ(P.Inverted, (std::vector<TWindowHandle>{KeyPad, KeyPad}));
  EXPECT_FALSE(F.BorderOn());
  EXPECT_EQ(P.Status, "KeyPad");  // the status bar keeps its text
}

TEST_F(WindowFinderTest, ReleasingOverTheFinderOrAnsweringNoChoosesNothing) {
  const struct {
    TWindowHandle releaseOver;
    TPromptAnswer answer;
    std::size_t questions;
  } cases[] = {{Finder, TPromptAnswer::Yes, 0},
               {FinderChild, TPromptAnswer::Yes, 0},
               {KeyPad, TPromptAnswer::No, 1},
               {KeyPad, TPromptAnswer::Cancel, 1}};
  for (auto c : cases) {
    TFakeFinderPlatform p = P;
    TWindowFinder f(p, Finder);
    f.MouseDown();
    p.Pointer = KeyPad;
    f.Tick();
    p.Pointer = c.releaseOver;  // released before another tick ran
    p.Answer = c.answer;
    EXPECT_FALSE(f.MouseUp()) << c.releaseOver;
    EXPECT_EQ(p.Questions.size(), c.questions);
    EXPECT_TRUE(f.ChosenWindowText().empty());
    EXPECT_EQ(p.Count(KeyPad) % 2, 0) << "outline left on the KeyPad";
    // The finder stays usable: a new drag works.
    f.MouseDown();
    EXPECT_TRUE(f.Dragging());
  }
}

TEST_F(WindowFinderTest, EscapeCancelsADragAndALaterReleaseDoesNothing) {
  F.MouseDown();
  DragOver({Other});
  F.Escape();
  EXPECT_FALSE(P.TimerOn);
  EXPECT_FALSE(P.FinderCursor);
  EXPECT_EQ(P.Count(Other), 2);
  EXPECT_FALSE(F.MouseUp());
  EXPECT_TRUE(P.Questions.empty());
}

TEST_F(WindowFinderTest, EscapeWhenIdleAndTicksAfterTheDragDoNothing) {
  F.Escape();
  F.Tick();
  EXPECT_TRUE(P.Inverted.empty());
  EXPECT_EQ(P.Status, "(unset)");
  EXPECT_FALSE(P.FinderCursor);
}

TEST_F(WindowFinderTest, NoWindowUnderThePointerEmptiesTheStatusBar) {
  F.MouseDown();
  DragOver({KeyPad, 0});
  EXPECT_EQ(P.Status, "");
  EXPECT_TRUE(F.BorderOn());  // the outline stays until another window is reached
  DragOver({Other});
  EXPECT_EQ(P.Inverted, (std::vector<TWindowHandle>{KeyPad, KeyPad, Other}));
}

TEST_F(WindowFinderTest, TitlesAndClassNamesAreCutTo255Characters) {
  P.Windows[Other].Title = std::string(300, 't');
  P.Windows[Other].Class = std::string(300, 'c');
  F.MouseDown();
  DragOver({Other});
  EXPECT_EQ(P.Status.size(), 255u);
  ASSERT_TRUE(F.MouseUp());
  EXPECT_EQ(F.ChosenWindowText(), std::string(255, 't'));
  EXPECT_EQ(F.ChosenWindowClass(), std::string(255, 'c'));
}

// The limit counts characters: a long non-ASCII title is cut where the system cuts it, so the stored
// title still finds the window; a character is never split.
TEST_F(WindowFinderTest, TheCutCountsCharactersNotBytes) {
  auto repeat = [](const std::string& ch, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += ch;
    return s;
  };
  const struct {
    std::string title, chosen;
  } cases[] = {
      {repeat("\xC3\xA9", 255), repeat("\xC3\xA9", 255)},  // 255 x e-acute: 510 bytes, kept whole
      {repeat("\xC3\xA9", 300), repeat("\xC3\xA9", 255)},
      {repeat("\xE2\x9C\x93", 256), repeat("\xE2\x9C\x93", 255)},                      // three-byte characters
      {"K" + repeat("\xF0\x9F\x94\x91", 260), "K" + repeat("\xF0\x9F\x94\x91", 254)},  // four-byte ones
  };
  for (const auto& c : cases) {
    TFakeFinderPlatform p = P;
    p.Windows[Other].Title = c.title;
    p.Windows[Other].Class = c.title;
    TWindowFinder f(p, Finder);
    f.MouseDown();
    p.Pointer = Other;
    f.Tick();
    EXPECT_EQ(p.Status, c.chosen);
    ASSERT_TRUE(f.MouseUp());
    EXPECT_EQ(f.ChosenWindowText(), c.chosen);
    EXPECT_EQ(f.ChosenWindowClass(), c.chosen);
  }
}

// A title or class name that would break the settings file's lines is refused with a message before
// the question; nothing is chosen and the finder stays open.
TEST_F(WindowFinderTest, TitlesWithLineBreaksOrControlCharactersAreRefused) {
  const struct {
    std::string title, cls;
    bool refused;
  } cases[] = {
      {"KeyPad", "ThunderRT6FormDC", false},
      {"Clavier num\xC3\xA9rique [1] = ok; #", "ThunderRT6FormDC", false},
      {"KeyPad\r\n[Devices]\r\nEVIL=EVIL", "ThunderRT6FormDC", true},
      {"Key\nPad", "ThunderRT6FormDC", true},
      {"Key\tPad", "ThunderRT6FormDC", true},
      {"Key\x1BPad", "ThunderRT6FormDC", true},
      {"Key\x7FPad", "ThunderRT6FormDC", true},
      {"Key\xC2\x85Pad", "ThunderRT6FormDC", true},  // NEL, a line break of its own
      {"KeyPad", "Thunder\rRT6FormDC", true},
  };
  for (const auto& c : cases) {
    TFakeFinderPlatform p = P;
    p.Windows[Other].Title = c.title;
    p.Windows[Other].Class = c.cls;
    TWindowFinder f(p, Finder);
    f.MouseDown();
    p.Pointer = Other;
    f.Tick();
    EXPECT_EQ(f.MouseUp(), !c.refused) << c.title;
    EXPECT_EQ(p.Questions.size(), c.refused ? 0u : 1u) << c.title;
    ASSERT_EQ(p.Messages.size(), c.refused ? 1u : 0u) << c.title;
    if (c.refused) {
      EXPECT_EQ(p.Messages[0], UnstorableWindowTextMessage);
      EXPECT_TRUE(f.ChosenWindowText().empty());
      EXPECT_EQ(p.Count(Other) % 2, 0);
    }
    EXPECT_EQ(IsStorableWindowText(c.title) && IsStorableWindowText(c.cls), !c.refused) << c.title;
  }
}

}  // namespace
