/*
 * Searches pass through to the inner bus; one whose visitor kept no port is counted, with its
 * cause, under the mutex that readers also take.
 */
#include "app/denial_watch_bus_linux.h"

namespace wzk {

void DenialWatchBus::EachMatch(std::uint16_t vendorId, std::uint16_t productId, const MatchVisitor& take) {
  bool kept = false;
  m_inner.EachMatch(vendorId, productId, [&](const std::string& path, std::unique_ptr<HidPort>& port) {
    kept = take(path, port);
    return kept;
  });
  if (!kept) {  // this search found nothing it could use
    // Asked before locking, so the callback could itself call Failed() without a deadlock.
    const bool denied = m_deniedNow();
    std::lock_guard lock(m_mutex);
    ++m_failed.count;
    m_failed.denied = denied;
  }
}

FailedSearches DenialWatchBus::Failed() const {
  std::lock_guard lock(m_mutex);
  return m_failed;
}

}  // namespace wzk
