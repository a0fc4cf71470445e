#pragma once
// Simulated window system: a tree of windows with class, title, visibility, screen rectangle and a
// front-to-back order of the top-level windows. Thread-safe.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/platform/WindowSystem.h"

namespace vantrel {

class TSimWindowSystem : public IWindowSystem {
 public:
  // Creates a window at the front (top-level when parent is 0, else the parent's last child).
  TWindowHandle CreateWindow(const std::string& className, const std::string& title, TWindowHandle parent = 0,
                             bool visible = true, TRect rect = {0, 0, 100, 100});
  void DestroyWindow(TWindowHandle w);  // with its children
  void SetVisible(TWindowHandle w, bool v);
  void SetRect(TWindowHandle w, const TRect& r);
  void BringToFront(TWindowHandle w);
  bool Exists(TWindowHandle w) const;
  // Gives the window the keyboard focus (0: none). A simulated window's thread is its top-level
  // window: each top-level window stands for a program of its own.
  void SetFocus(TWindowHandle w);

  TWindowHandle FindTopLevel(const std::string& className, const std::string& title) override;
  void EnumTopLevel(const std::function<bool(TWindowHandle)>& visitor) override;
  void EnumTopLevelOfClass(const std::string& className, const std::function<bool(TWindowHandle)>& visitor) override;
  bool IsVisible(TWindowHandle w) override;
  std::string ClassName(TWindowHandle w) override;
  std::string Text(TWindowHandle w) override;
  TWindowHandle FindChild(TWindowHandle parent, TWindowHandle after, const std::string& className) override;
  bool GetRect(TWindowHandle w, TRect& r) override;
  std::string LocaleLower(const std::string& s) override;
  TWindowHandle FocusWindow() override;
  uint32_t WindowThread(TWindowHandle w) override;

 private:
  struct TSimWindow {
    std::string ClassName, Title;
    TWindowHandle Parent = 0;
    bool Visible = true;
    TRect Rect;
    std::vector<TWindowHandle> Children;
  };
  mutable std::recursive_mutex FLock;
  std::map<TWindowHandle, TSimWindow> FWindows;
  std::vector<TWindowHandle> FZOrder;  // top-level, front first
  TWindowHandle FNext = 0x1000;
  TWindowHandle FFocus = 0;
};

}  // namespace vantrel
