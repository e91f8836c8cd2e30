/*
 * Counts told and taken events per kind under one mutex, so that a waiting thread can stop early.
 * Tell and Wake notify, and Wait then rechecks everything. Wait never marks events taken, so one
 * keeps ending waits until Take is called.
 */
#include "monitor/device_events.h"

#include <algorithm>
#include <optional>

namespace wzk {

void DeviceEvents::Tell(HidEvent event) {
  {
    std::lock_guard lock(m_mutex);
    ++Of(event).told;
    m_lastEvent = Clock::now();
  }
  m_changed.notify_all();
}

void DeviceEvents::Wake() {
  {
    std::lock_guard lock(m_mutex);
    m_woken = true;
  }
  m_changed.notify_all();
}

DeviceEvents::End DeviceEvents::Wait(std::chrono::milliseconds duration, HidEvent kind,
                                     const std::function<bool()>& heed) {
  const Clock::time_point deadline = Clock::now() + duration;
  std::optional<Clock::time_point> firstSeen;  // when this wait first saw a wanted event
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (m_woken) {
      m_woken = false;
      return End::Woken;
    }
    const Clock::time_point now = Clock::now();
    const Count& count = Of(kind);
    const bool wanted = count.told != count.taken && (!heed || heed());
    // At the deadline an unsettled event still counts.
    if (now >= deadline) return wanted ? End::Event : End::Clock;
    Clock::time_point until = deadline;
    if (wanted) {
      if (!firstSeen) firstSeen = now;
      // With the default 15 and 60 ms, events every 10 ms keep pushing the first term on, so the
      // wait ends 60 ms after firstSeen.
      const Clock::time_point settled = std::min(m_lastEvent + m_quiet, *firstSeen + m_settleMost);
      if (now >= settled) return End::Event;
      until = std::min(until, settled);
    }
    m_changed.wait_until(lock, until);
  }
}

void DeviceEvents::Take(HidEvent kind) {
  std::lock_guard lock(m_mutex);
  Count& count = Of(kind);
  count.taken = count.told;
}

}  // namespace wzk
