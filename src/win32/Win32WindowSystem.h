#pragma once
// Window-system role over user32: top-level and child windows of any process.
#include "core/platform/WindowSystem.h"

namespace vantrel {

class TWin32WindowSystem : public IWindowSystem {
 public:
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
};

}  // namespace vantrel
