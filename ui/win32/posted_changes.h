#pragma once
// Window changes handed from any thread to the UI thread: a locked queue, and
// one posted message per batch to wake the UI thread, which runs the batch
// from its window procedure. Posting never waits for the UI thread.

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

namespace wzk::ui::win32 {

class PostedChanges {
 public:
  // The message that says "changes are queued"; private to the window.
  static constexpr UINT WAKE_MESSAGE = WM_APP + 1;

  // UI thread: from now on changes are announced to `window`.
  void Open(HWND window);
  // UI thread: changes still queued are dropped and later ones are ignored.
  void Close();

  // Any thread.
  void Post(std::function<void()> change);
  // UI thread: runs what is queued, in the order posted. A change that posts
  // another one gets it run in the same call.
  void Run();

 private:
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_queue;
  HWND m_window = nullptr;
  enum class State { NOT_OPEN, OPEN, CLOSED } m_state = State::NOT_OPEN;
  bool m_wakePending = false;
};

}  // namespace wzk::ui::win32
