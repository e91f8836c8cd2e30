#include "ui/win32/posted_changes.h"

#include <utility>

namespace wzk::ui::win32 {

void PostedChanges::Open(HWND window) {
  std::lock_guard lock(m_mutex);
  m_window = window;
  m_state = State::OPEN;
  // Changes posted before the window existed are announced now.
  if (!m_queue.empty() && !m_wakePending) m_wakePending = PostMessageA(m_window, WAKE_MESSAGE, 0, 0) != FALSE;
}

void PostedChanges::Close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(m_mutex);
    m_state = State::CLOSED;
    m_window = nullptr;
    dropped.swap(m_queue);
  }
  // Destroyed outside the lock: a change's captures may post in their destructors.
}

void PostedChanges::Post(std::function<void()> change) {
  std::lock_guard lock(m_mutex);
  if (m_state == State::CLOSED) return;
  m_queue.push_back(std::move(change));
  // One wake-up per batch keeps the thread's message queue short however
  // fast changes come. PostMessage never waits for the receiving thread.
  if (m_state == State::OPEN && !m_wakePending)
    m_wakePending = PostMessageA(m_window, WAKE_MESSAGE, 0, 0) != FALSE;
}

void PostedChanges::Run() {
  for (;;) {
    std::function<void()> change;
    {
      std::lock_guard lock(m_mutex);
      if (m_queue.empty()) {
        m_wakePending = false;
        return;
      }
      change = std::move(m_queue.front());
      m_queue.pop_front();
    }
    change();  // unlocked: the change may post, and the monitor must never wait on it
  }
}

}  // namespace wzk::ui::win32
