#pragma once
// Wakes the UI thread's Qt event loop from any thread: an eventfd that the
// loop watches. No Qt object is touched from the other thread, and the
// waker never waits for the UI thread.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace wzk::ui::qt {

class EventFdWake {
 public:
  // UI thread. `woken` runs on it, in whichever event loop is running, after
  // one or more Signal() calls.
  explicit EventFdWake(std::function<void()> woken);
  ~EventFdWake();
  EventFdWake(const EventFdWake&) = delete;
  EventFdWake& operator=(const EventFdWake&) = delete;

  // Any thread. False if there is no eventfd (the system refused one): then
  // only the UI thread's own waits and refreshes find what was posted.
  bool Signal();

 private:
  void Clear();

  const int m_fd;
  std::function<void()> m_woken;
  std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace wzk::ui::qt
