#pragma once
// UI-thread dispatcher over a hidden message window created on the user-interface thread. Post
// queues work and posts a message, which runs everything queued by then (so a lost message only
// delays its work until the next one); Send queues work, sends a message and waits until it has run
// there (errors are rethrown to the sender). Neither message carries anything: the window runs only
// what is queued, so a message from another program runs nothing. Called on the UI thread, Send
// runs the work at once.
#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

#include "core/base/SentWorkQueue.h"
#include "core/platform/UiDispatcher.h"

namespace vantrel {

class TWin32UiDispatcher : public IUiDispatcher {
 public:
  TWin32UiDispatcher();  // must be constructed on the UI thread
  ~TWin32UiDispatcher() override;
  void Post(std::function<void()> work) override;
  void Send(std::function<void()> work) override;

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND FWindow = nullptr;
  DWORD FThreadId = 0;
  std::mutex FLock;
  std::deque<std::function<void()>> FPosted;
  TSentWorkQueue FSent;
};

}  // namespace vantrel
