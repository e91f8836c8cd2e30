#pragma once
// The bus's device events as the waits between two passes use them: a wait
// for the next search ends early when something arrived, a wait for the next
// keep-alive when something went. The waits keep their length as the pace;
// an event only cuts one short. Used by the monitor and the command line.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "device/hid_bus.h"

namespace wzk {

// One plug is seldom one event: a device with several interfaces, a hub with
// several devices or a replug send a few within milliseconds. A wait that an
// event ends first lets them settle: it ends once no event has come for
// EVENT_QUIET, or EVENT_SETTLE_MOST after it first saw one, so that a burst
// costs one pass. Both are far below what a person notices and well inside
// the one-second search wait they shorten.
inline constexpr std::chrono::milliseconds EVENT_QUIET{15};
inline constexpr std::chrono::milliseconds EVENT_SETTLE_MOST{60};

class DeviceEvents {
 public:
  explicit DeviceEvents(std::chrono::milliseconds quiet = EVENT_QUIET,
                        std::chrono::milliseconds settleMost = EVENT_SETTLE_MOST)
      : m_quiet(quiet), m_settleMost(settleMost) {}
  DeviceEvents(const DeviceEvents&) = delete;
  DeviceEvents& operator=(const DeviceEvents&) = delete;

  // Any thread (the bus's): counts the event and wakes a wait that wants it.
  void Tell(HidEvent event);
  // Any thread: the wait under way, or else the next one, ends at once.
  void Wake();

  enum class End { Clock, Event, Woken };
  // Waits at most `duration`. Woken: Wake was called since the last wait
  // ended. Event: an event of `kind` has come since it was last taken, and
  // the events have settled. While `heed` says false (it is asked under this
  // object's lock, so it must be quick and take no lock) events are let be:
  // they wait for a later wait.
  End Wait(std::chrono::milliseconds duration, HidEvent kind, const std::function<bool()>& heed = {});
  // Just before a pass that covers `kind`: the events of that kind so far are
  // answered by it. One that comes during the pass ends the next wait, since
  // the pass may have looked too early to see its device.
  void Take(HidEvent kind);

 private:
  using Clock = std::chrono::steady_clock;
  struct Count {
    std::uint64_t told = 0;
    std::uint64_t taken = 0;
  };
  Count& Of(HidEvent kind) { return kind == HidEvent::Arrived ? m_arrived : m_removed; }

  const std::chrono::milliseconds m_quiet;
  const std::chrono::milliseconds m_settleMost;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  Count m_arrived;
  Count m_removed;
  Clock::time_point m_lastEvent{};
  bool m_woken = false;
};

// Watches `bus` for as long as it lives, telling `events`.
class BusWatch {
 public:
  BusWatch(HidBus& bus, DeviceEvents& events)
      : m_bus(bus), m_watching(bus.Watch([&events](HidEvent event) { events.Tell(event); })) {}
  ~BusWatch() {
    if (m_watching) m_bus.StopWatching();
  }
  BusWatch(const BusWatch&) = delete;
  BusWatch& operator=(const BusWatch&) = delete;
  // False: the bus has no events here, and only the clock ends a wait.
  bool Watching() const { return m_watching; }

 private:
  HidBus& m_bus;
  const bool m_watching;
};

}  // namespace wzk
