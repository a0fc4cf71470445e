#pragma once
// Work that a worker thread hands to the user-interface thread and waits for. The window message
// that carries it over carries nothing itself: it only tells the receiver to run what is queued
// here. Any program can send any message to a window, so a message from outside finds the work
// that is really queued, or none, and never makes the receiver run something its parameters name.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace vantrel {

class TSentWorkQueue {
 public:
  // Worker thread: queues work, calls deliver (which sends the message and returns once the
  // receiver has handled it) and waits until the work has run; an error escaping the work is
  // rethrown here. Work that has not started when deliver returns (nothing received the message:
  // the window is gone) is taken back unrun, and Send returns false.
  bool Send(std::function<void()> work, const std::function<void()>& deliver);
  // Receiver, on the user-interface thread: runs every queued work, oldest first, each outside the
  // queue's lock (a work may pump messages and so reach Run again).
  void Run();

 private:
  struct TItem {
    std::function<void()> Work;
    bool Done = false;
    std::exception_ptr Error;
  };
  std::mutex FLock;
  std::condition_variable FDone;
  std::deque<std::shared_ptr<TItem>> FQueue;
};

}  // namespace vantrel
