#pragma once
// Wakes the UI thread's Qt event loop from any thread, through the loop's own
// dispatcher: the other thread sets a flag and calls the dispatcher's
// wakeUp(), and the UI thread, just before its loop next waits (or as it
// passes without waiting), sees the flag and runs the callback. Nothing but
// the flag crosses between the threads: no event or functor is handed over
// inside Qt, where a race checker cannot see the hand-over, and the waker
// never waits for the UI thread. Any Qt platform has this; no descriptor of
// the system's is needed.

#include <QObject>
#include <atomic>
#include <functional>

class QAbstractEventDispatcher;

namespace wzk::ui::qt {

class LoopWake {
 public:
  // UI thread, with the application made. `woken` runs on it, in whichever
  // event loop is running, after one or more Signal() calls.
  explicit LoopWake(std::function<void()> woken);
  LoopWake(const LoopWake&) = delete;
  LoopWake& operator=(const LoopWake&) = delete;

  // Any thread, while this lives. False if the UI thread has no event
  // dispatcher: then only its own waits and refreshes find what was posted.
  bool Signal();

 private:
  void RunIfSignalled();

  std::function<void()> m_woken;
  QAbstractEventDispatcher* const m_dispatcher;  // the UI thread's, which outlives any window
  std::atomic<bool> m_signalled{false};
  QObject m_receiver;  // the signals' connections end with it
};

}  // namespace wzk::ui::qt
