#include "sim/SimWindowSystem.h"

#include <algorithm>

#include "core/base/Text.h"

namespace vantrel {

TWindowHandle TSimWindowSystem::CreateWindow(const std::string& className, const std::string& title,
                                             TWindowHandle parent, bool visible, TRect rect) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  TWindowHandle h = FNext;
  FNext += 4;
  TSimWindow w;
  w.ClassName = className;
  w.Title = title;
  w.Parent = parent;
  w.Visible = visible;
  w.Rect = rect;
  FWindows[h] = w;
  if (parent == 0) FZOrder.insert(FZOrder.begin(), h);
  else FWindows[parent].Children.push_back(h);
  return h;
}

void TSimWindowSystem::DestroyWindow(TWindowHandle h) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  auto it = FWindows.find(h);
  if (it == FWindows.end()) return;
  std::vector<TWindowHandle> children = it->second.Children;
  for (TWindowHandle c : children) DestroyWindow(c);
  TWindowHandle parent = FWindows[h].Parent;
  if (parent) {
    auto& siblings = FWindows[parent].Children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
  }
  FZOrder.erase(std::remove(FZOrder.begin(), FZOrder.end(), h), FZOrder.end());
  FWindows.erase(h);
}

void TSimWindowSystem::SetVisible(TWindowHandle h, bool v) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  if (FWindows.count(h)) FWindows[h].Visible = v;
}

void TSimWindowSystem::SetRect(TWindowHandle h, const TRect& r) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  if (FWindows.count(h)) FWindows[h].Rect = r;
}

void TSimWindowSystem::BringToFront(TWindowHandle h) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  auto it = std::find(FZOrder.begin(), FZOrder.end(), h);
  if (it == FZOrder.end()) return;
  FZOrder.erase(it);
  FZOrder.insert(FZOrder.begin(), h);
}

void TSimWindowSystem::SetFocus(TWindowHandle w) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  FFocus = w;
}

TWindowHandle TSimWindowSystem::FocusWindow() {
  std::lock_guard<std::recursive_mutex> g(FLock);
  return FWindows.count(FFocus) ? FFocus : 0;
}

uint32_t TSimWindowSystem::WindowThread(TWindowHandle w) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  for (auto it = FWindows.find(w); it != FWindows.end(); it = FWindows.find(it->second.Parent))
    if (!it->second.Parent) return uint32_t(it->first);
  return 0;
}

bool TSimWindowSystem::Exists(TWindowHandle h) const {
  std::lock_guard<std::recursive_mutex> g(FLock);
  return FWindows.count(h) != 0;
}

TWindowHandle TSimWindowSystem::FindTopLevel(const std::string& className, const std::string& title) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  // As FindWindowW: class names and whole titles compare without regard to letter case.
  for (TWindowHandle h : FZOrder) {
    const TSimWindow& w = FWindows[h];
    if (SameText(w.ClassName, className) && SameText(w.Title, title)) return h;
  }
  return 0;
}

void TSimWindowSystem::EnumTopLevel(const std::function<bool(TWindowHandle)>& visitor) {
  std::vector<TWindowHandle> order;
  {
    std::lock_guard<std::recursive_mutex> g(FLock);
    order = FZOrder;
  }
  for (TWindowHandle h : order)
    if (!visitor(h)) return;
}

void TSimWindowSystem::EnumTopLevelOfClass(const std::string& className,
                                           const std::function<bool(TWindowHandle)>& visitor) {
  std::vector<TWindowHandle> order;
  {
    std::lock_guard<std::recursive_mutex> g(FLock);
    for (TWindowHandle h : FZOrder)
      if (SameText(FWindows[h].ClassName, className)) order.push_back(h);
  }
  for (TWindowHandle h : order)
    if (!visitor(h)) return;
}

bool TSimWindowSystem::IsVisible(TWindowHandle h) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  auto it = FWindows.find(h);
  return it != FWindows.end() && it->second.Visible;
}

std::string TSimWindowSystem::ClassName(TWindowHandle h) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  auto it = FWindows.find(h);
  return it == FWindows.end() ? std::string() : it->second.ClassName.substr(0, 256);
}

std::string TSimWindowSystem::Text(TWindowHandle h) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  auto it = FWindows.find(h);
  return it == FWindows.end() ? std::string() : it->second.Title.substr(0, 256);
}

TWindowHandle TSimWindowSystem::FindChild(TWindowHandle parent, TWindowHandle after, const std::string& className) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  auto it = FWindows.find(parent);
  if (it == FWindows.end()) return 0;
  const auto& children = it->second.Children;
  size_t start = 0;
  if (after) {
    auto pos = std::find(children.begin(), children.end(), after);
    if (pos == children.end()) return 0;
    start = size_t(pos - children.begin()) + 1;
  }
  for (size_t i = start; i < children.size(); ++i)
    if (SameText(FWindows[children[i]].ClassName, className)) return children[i];
  return 0;
}

bool TSimWindowSystem::GetRect(TWindowHandle h, TRect& r) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  auto it = FWindows.find(h);
  if (it == FWindows.end()) return false;
  r = it->second.Rect;
  return true;
}

std::string TSimWindowSystem::LocaleLower(const std::string& s) { return AsciiLower(s); }

}  // namespace vantrel
