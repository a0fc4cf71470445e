#pragma once
// The KeyPad finder's logic: the operator drags a bullseye onto a window; the outermost window under
// the pointer is outlined with an inverted frame and its title shown; on release the finder asks
// whether that window is the KeyPad and hands back its class name and title on Yes.
// The window system, the pointer, the timer and the question come through IFinderPlatform.
#include <array>
#include <string>

#include "core/platform/Prompts.h"
#include "core/platform/WindowSystem.h"

namespace vantrel {

// Longest title or class name the finder reads, in characters (as the system counts them).
constexpr std::size_t FinderMaxText = 255;

// The first FinderMaxText characters of a UTF-8 text; a character is never split.
std::string CutWindowText(const std::string& text);

// Whether a window title or class name may be stored in the settings file: no line breaks and no
// other control characters (they would end the line early and write lines of their own).
bool IsStorableWindowText(const std::string& text);
constexpr const char* UnstorableWindowTextMessage =
    "The title or class name of this window contains line breaks or other control characters, so it "
    "cannot be stored as the KeyPad window.";
// Thickness of the outline frame in pixels.
constexpr int FinderFrameWidth = 3;

// The four bars of the outline of a window of that outer size, in the window's own coordinates
// (top left 0,0): top, left, right, bottom. They do not overlap, so inverting all four twice leaves
// every pixel as it was. Bars are clipped to the window; a tiny window gives empty bars.
std::array<TRect, 4> FrameBars(int width, int height);

class IFinderPlatform {
 public:
  virtual ~IFinderPlatform() = default;
  // The window at the pointer's current screen position, or 0.
  virtual TWindowHandle WindowAtPointer() = 0;
  // The parent (or owner, for a top-level window) of w, or 0.
  virtual TWindowHandle Parent(TWindowHandle w) = 0;
  // Whether child is a child window (not an owned window) of parent.
  virtual bool IsChild(TWindowHandle parent, TWindowHandle child) = 0;
  // Inverts the outline frame (FrameBars) on the window's own surface; nothing when it is gone.
  virtual void InvertFrame(TWindowHandle w) = 0;
  virtual std::string Title(TWindowHandle w) = 0;
  virtual std::string ClassName(TWindowHandle w) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void ShowFinderCursor() = 0;  // keeps the replaced pointer shape
  virtual void RestorePreviousCursor() = 0;
  virtual void StartTimer() = 0;  // the 50 ms tick
  virtual void StopTimer() = 0;
  // Confirmation with Yes, No and Cancel.
  virtual TPromptAnswer Ask(const std::string& text) = 0;
  // A message with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
};

// While W has a parent and W is a child window of it, W := its parent. An owned pop-up stays itself.
TWindowHandle GetOutermostWindow(IFinderPlatform& platform, TWindowHandle w);

// "Does the Keypad window have the title: "<title>"?"
std::string FinderQuestion(const std::string& title);

class TWindowFinder {
 public:
  TWindowFinder(IFinderPlatform& platform, TWindowHandle self) : FPlatform(platform), FSelf(self) {}

  void MouseDown();
  void Tick();
  // True when the operator confirmed a window (ChosenWindowClass/Text are set). A window whose title
  // or class name cannot be stored is refused with UnstorableWindowTextMessage before any question.
  bool MouseUp();
  // Escape: cancels a running drag; nothing otherwise.
  void Escape();

  bool Dragging() const { return FDragging; }
  TWindowHandle LastWindow() const { return FLastWindow; }
  bool BorderOn() const { return FBorderOn; }
  const std::string& ChosenWindowClass() const { return FChosenWindowClass; }
  const std::string& ChosenWindowText() const { return FChosenWindowText; }

 private:
  void RemoveOutline();

  IFinderPlatform& FPlatform;
  TWindowHandle FSelf;
  TWindowHandle FLastWindow = 0;
  bool FBorderOn = false;
  bool FDragging = false;
  std::string FChosenWindowClass, FChosenWindowText;
};

}  // namespace vantrel
