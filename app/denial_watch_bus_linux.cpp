#include "app/denial_watch_bus_linux.h"

namespace wzk {

std::unique_ptr<HidPort> DenialWatchBus::OpenFirst(std::uint16_t vendorId, std::uint16_t productId) {
  std::unique_ptr<HidPort> port = m_inner.OpenFirst(vendorId, productId);
  if (!port) {  // this search found nothing it could use
    const bool denied = m_deniedNow();
    std::lock_guard lock(m_mutex);
    ++m_failed.count;
    m_failed.denied = denied;
  }
  return port;
}

FailedSearches DenialWatchBus::Failed() const {
  std::lock_guard lock(m_mutex);
  return m_failed;
}

}  // namespace wzk
