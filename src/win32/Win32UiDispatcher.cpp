#include "win32/Win32UiDispatcher.h"

#include <exception>

namespace vantrel {
namespace {
constexpr UINT WM_RUN_POSTED = WM_APP + 0x21;
constexpr UINT WM_RUN_SENT = WM_APP + 0x22;
}  // namespace

TWin32UiDispatcher::TWin32UiDispatcher() {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  if (!GetClassInfoW(inst, L"VantrelUiDispatcher", &wc)) {
    wc.lpfnWndProc = WndProc;
    wc.hInstance = inst;
    wc.lpszClassName = L"VantrelUiDispatcher";
    RegisterClassW(&wc);
  }
  FWindow = CreateWindowExW(0, L"VantrelUiDispatcher", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, inst, nullptr);
  SetWindowLongPtrW(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  FThreadId = GetCurrentThreadId();
}

TWin32UiDispatcher::~TWin32UiDispatcher() {
  if (FWindow) {
    SetWindowLongPtrW(FWindow, GWLP_USERDATA, 0);
    DestroyWindow(FWindow);
  }
}

void TWin32UiDispatcher::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> g(FLock);
    FPosted.push_back(std::move(work));
  }
  PostMessageW(FWindow, WM_RUN_POSTED, 0, 0);
}

void TWin32UiDispatcher::Send(std::function<void()> work) {
  if (GetCurrentThreadId() == FThreadId) {
    work();
    return;
  }
  FSent.Send(std::move(work), [this] { SendMessageW(FWindow, WM_RUN_SENT, 0, 0); });
}

LRESULT CALLBACK TWin32UiDispatcher::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TWin32UiDispatcher*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && msg == WM_RUN_POSTED) {
    // Everything queued runs, oldest first: the message of an earlier Post may have been lost (a
    // dialog box's loop that ended while it was queued dropped it, or a full queue refused it).
    // A piece of work that pumps messages may reach here again and run later pieces meanwhile.
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard<std::mutex> g(self->FLock);
        if (self->FPosted.empty()) return 0;
        work = std::move(self->FPosted.front());
        self->FPosted.pop_front();
      }
      try {
        work();
      } catch (...) {}
    }
  }
  if (self && msg == WM_RUN_SENT) {
    self->FSent.Run();  // whatever the message's parameters say
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace vantrel
