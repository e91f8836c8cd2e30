#pragma once
// Wakes the UI thread's Qt event loop from any thread, with an event posted
// to an object of the UI thread: `woken` then runs in whichever loop that
// thread is in. The waker never waits for the UI thread.
//
// The event carries nothing: what the wake is for stays in the caller's own
// locked queue (PostedChanges), whose lock `woken` takes before anything
// else. Qt hands its events between threads in its own code, which
// ThreadSanitizer does not see (Qt is not built with it), so nothing of ours
// rides with the event, and the lock orders the rest.

#include <functional>
#include <memory>

namespace wzk::ui::qt {

class LoopWake {
 public:
  // UI thread, with the application made.
  explicit LoopWake(std::function<void()> woken);
  // UI thread. A wake still on its way is dropped; none may be asked for
  // during or after this.
  ~LoopWake();
  LoopWake(const LoopWake&) = delete;
  LoopWake& operator=(const LoopWake&) = delete;

  // Any thread. Always true: Qt's queue of posted events takes every one.
  bool Signal();

 private:
  class Target;
  const std::unique_ptr<Target> m_target;
};

}  // namespace wzk::ui::qt
