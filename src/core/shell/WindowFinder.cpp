#include "core/shell/WindowFinder.h"

#include <algorithm>

namespace vantrel {
namespace {

std::string Cut(std::string s) {
  if (s.size() <= FinderMaxText) return s;
  // Cut at a character boundary of the UTF-8 text.
  std::size_t n = FinderMaxText;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

}  // namespace

std::array<TRect, 4> FrameBars(int width, int height) {
  const int w = std::max(width, 0), h = std::max(height, 0);
  const int t = FinderFrameWidth;
  const int topH = std::min(t, h);
  const int bottomTop = std::max(h - t, topH);
  const int leftW = std::min(t, w);
  const int rightLeft = std::max(w - t, leftW);
  return {TRect{0, 0, w, topH},                       // top
          TRect{0, topH, leftW, bottomTop},           // left
          TRect{rightLeft, topH, w, bottomTop},       // right
          TRect{0, bottomTop, w, h}};                 // bottom
}

TWindowHandle GetOutermostWindow(IFinderPlatform& platform, TWindowHandle w) {
  while (w) {
    TWindowHandle parent = platform.Parent(w);
    if (!parent || !platform.IsChild(parent, w)) break;
    w = parent;
  }
  return w;
}

std::string FinderQuestion(const std::string& title) {
  return "Does the Keypad window have the title: \"" + title + "\"?";
}

void TWindowFinder::MouseDown() {
  FLastWindow = 0;
  FBorderOn = false;
  FPlatform.ShowFinderCursor();
  FPlatform.StartTimer();
  FDragging = true;
}

void TWindowFinder::RemoveOutline() {
  if (FBorderOn) FPlatform.InvertFrame(FLastWindow);
  FBorderOn = false;
}

void TWindowFinder::Tick() {
  if (!FDragging) return;
  TWindowHandle under = FPlatform.WindowAtPointer();
  if (!under) {
    FPlatform.SetStatusText("");
    return;
  }
  TWindowHandle target = GetOutermostWindow(FPlatform, under);
  if (target != FLastWindow && FBorderOn) RemoveOutline();
  if (target == FSelf) return;
  if (!FBorderOn) FPlatform.InvertFrame(target);
  FBorderOn = true;
  FLastWindow = target;
  FPlatform.SetStatusText(Cut(FPlatform.Title(target)));
}

bool TWindowFinder::MouseUp() {
  if (!FDragging) return false;
  FPlatform.StopTimer();
  FDragging = false;
  TWindowHandle chosen = GetOutermostWindow(FPlatform, FPlatform.WindowAtPointer());
  // The outline never stays behind, not even when the release is over the finder itself before a
  // tick has removed it.
  RemoveOutline();
  if (chosen == FSelf) return false;
  if (!chosen) return false;  // nothing under the pointer: nothing to ask about
  std::string title = Cut(FPlatform.Title(chosen));
  std::string cls = Cut(FPlatform.ClassName(chosen));
  if (FPlatform.Ask(FinderQuestion(title)) != TPromptAnswer::Yes) return false;
  FChosenWindowText = title;
  FChosenWindowClass = cls;
  return true;
}

void TWindowFinder::Escape() {
  if (!FDragging) return;
  FPlatform.StopTimer();
  FDragging = false;
  FPlatform.RestorePreviousCursor();
  RemoveOutline();
}

}  // namespace vantrel
