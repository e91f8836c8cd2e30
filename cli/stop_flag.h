#pragma once
// A request to stop that the front end's signal or console handling can make
// from any thread, and that the command line's waits between runs wake for.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace wzk::cli {

class StopFlag {
 public:
  void Request() {
    {
      std::lock_guard lock(m_mutex);
      m_requested = true;
      if (m_alsoWake) m_alsoWake();
    }
    m_changed.notify_all();
  }
  // From now on a request also calls `wake` (under this flag's lock: it must
  // only wake someone), for a wait on something else than this flag. {}: none.
  void AlsoWake(std::function<void()> wake) {
    std::lock_guard lock(m_mutex);
    m_alsoWake = std::move(wake);
  }
  bool Requested() const {
    std::lock_guard lock(m_mutex);
    return m_requested;
  }
  // Waits `time`, or less if a stop is requested; true when it was.
  bool WaitFor(std::chrono::milliseconds time) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, time, [this] { return m_requested; });
  }

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_requested = false;
  std::function<void()> m_alsoWake;
};

}  // namespace wzk::cli
