#include "ui/qt/post_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>

namespace wzk::ui::qt {

PostQueue::PostQueue() : m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (m_wakeFd >= 0) {
    m_notifier = std::make_unique<QSocketNotifier>(m_wakeFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { Drain(); });
  }
}

PostQueue::~PostQueue() {
  m_notifier.reset();
  if (m_wakeFd >= 0) close(m_wakeFd);
}

std::uint64_t PostQueue::NewOwner() {
  std::lock_guard lock(m_mutex);
  return m_nextOwner++;
}

void PostQueue::Push(std::uint64_t owner, std::function<void()> change) {
  {
    std::lock_guard lock(m_mutex);
    m_entries.push_back({owner, std::move(change)});
  }
  Wake();
}

void PostQueue::Forget(std::uint64_t owner) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_entries, [owner](const Entry& e) { return e.owner == owner; });
}

void PostQueue::Drain() {
  ClearWake();
  // One at a time, outside the lock: a change may post again or end its
  // window, which forgets what that window still has queued.
  for (;;) {
    std::function<void()> change;
    {
      std::lock_guard lock(m_mutex);
      if (m_entries.empty()) return;
      change = std::move(m_entries.front().change);
      m_entries.pop_front();
    }
    change();
  }
}

void PostQueue::Wake() {
  if (m_wakeFd < 0) return;
  const std::uint64_t one = 1;
  // Non-blocking: a counter that is already huge has woken the loop anyway.
  while (write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void PostQueue::ClearWake() {
  if (m_wakeFd < 0) return;
  std::uint64_t count = 0;
  while (read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

}  // namespace wzk::ui::qt
