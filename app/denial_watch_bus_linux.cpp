#include "app/denial_watch_bus_linux.h"

namespace wzk {

std::optional<std::string> DenialWatchBus::InterfacePath(std::uint32_t index) {
  std::optional<std::string> path = m_inner.InterfacePath(index);
  if (!path) {  // the list is exhausted: this search found nothing it could use
    const bool denied = m_deniedNow();
    std::lock_guard lock(m_mutex);
    ++m_failed.count;
    m_failed.denied = denied;
  }
  return path;
}

FailedSearches DenialWatchBus::Failed() const {
  std::lock_guard lock(m_mutex);
  return m_failed;
}

}  // namespace wzk
