#include "ui/posted_changes.h"

#include <utility>

namespace wzk::ui {

void PostedChanges::Open(Wake wake) {
  std::lock_guard lock(m_mutex);
  if (m_state == State::CLOSED) return;
  m_wake = std::move(wake);
  m_state = State::OPEN;
  if (!m_queue.empty()) WakeLocked();
}

void PostedChanges::Close() {
  std::deque<std::function<void()>> dropped;
  Wake wake;
  {
    std::lock_guard lock(m_mutex);
    m_state = State::CLOSED;
    dropped.swap(m_queue);
    wake.swap(m_wake);
  }
  // Destroyed outside the lock: a change's captures may post in their destructors.
}

void PostedChanges::Post(std::function<void()> change) {
  std::lock_guard lock(m_mutex);
  if (m_state == State::CLOSED) return;
  m_queue.push_back(std::move(change));
  if (m_state == State::OPEN) WakeLocked();
}

void PostedChanges::WakeLocked() {
  // A wake-up already on its way will find this change too. One that could
  // not be asked for is asked for again with the next change.
  if (!m_wakePending) m_wakePending = m_wake();
}

void PostedChanges::Drain() {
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
    change();  // unlocked: the change may post, and a poster must never wait on it
  }
}

}  // namespace wzk::ui
