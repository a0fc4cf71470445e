#include "core/shell/WindowFinder.h"

#include <algorithm>

#include "core/base/Text.h"

namespace vantrel {
namespace {

std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;  // a stray byte counts as one character
}

std::string Cut(const std::string& s) { return CutWindowText(s); }

}  // namespace

std::string CutWindowText(const std::string& text) {
  std::size_t at = 0;
  for (std::size_t chars = 0; at < text.size() && chars < FinderMaxText; ++chars)
    at += Utf8SequenceLength(static_cast<unsigned char>(text[at]));
  return text.substr(0, std::min(at, text.size()));
}

bool IsStorableWindowText(const std::string& text) {
  std::u16string w = Utf8ToUtf16(text);
  for (char16_t c : w) {
    // C0 controls, DEL, C1 controls (NEL among them) and the Unicode line and paragraph separators.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return false;
  }
  return true;
}

std::array<TRect, 4> FrameBars(int width, int height) {
  const int w = std::max(width, 0), h = std::max(height, 0);
  const int t = FinderFrameWidth;
  const int topH = std::min(t, h);
  const int bottomTop = std::max(h - t, topH);
  const int leftW = std::min(t, w);
  const int rightLeft = std::max(w - t, leftW);
  return {TRect{0, 0, w, topH},                  // top
          TRect{0, topH, leftW, bottomTop},      // left
          TRect{rightLeft, topH, w, bottomTop},  // right
          TRect{0, bottomTop, w, h}};            // bottom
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
  if (!IsStorableWindowText(title) || !IsStorableWindowText(cls)) {
    FPlatform.ShowMessage(UnstorableWindowTextMessage);
    return false;
  }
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
