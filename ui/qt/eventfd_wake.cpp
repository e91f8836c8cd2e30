#include "ui/qt/eventfd_wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace wzk::ui::qt {

EventFdWake::EventFdWake(std::function<void()> woken)
    : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), m_woken(std::move(woken)) {
  if (m_fd < 0) return;
  m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
    Clear();  // before the callback: a signal that comes during it wakes the loop again
    m_woken();
  });
}

EventFdWake::~EventFdWake() {
  m_notifier.reset();
  if (m_fd >= 0) close(m_fd);
}

bool EventFdWake::Signal() {
  if (m_fd < 0) return false;
  const std::uint64_t one = 1;
  // Non-blocking: a counter that is already huge has woken the loop anyway.
  while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
  return true;
}

void EventFdWake::Clear() {
  std::uint64_t count = 0;
  while (read(m_fd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

}  // namespace wzk::ui::qt
