#pragma once
// Waiting on a web page, on any of its threads. A worker waits as anywhere
// (a condition variable). The page's main thread may not block: there the
// program's stack is set aside while it waits and the browser has its thread
// back, to deliver the reports, clicks and timers that end the wait; the
// program goes on where it left off. This is what lets the program run on
// the thread where WebHID and the page are, with nothing carried between
// threads for each report.
//
// A program run on the main thread is started with StartOnMainThread; the
// page's script makes that possible (device/web_wait.js).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace wzk::web {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;  // none: for ever

bool OnMainThread();

// Starts `program` on the page's main thread once the caller (main()) has
// returned, as the only program that waits there.
void StartOnMainThread(int (*program)());

// A condition variable that the main thread, too, can wait on. Notify after
// changing what the waiters look at, with the lock held or after.
class WaitPoint {
 public:
  void NotifyAll();
  // As std::condition_variable::wait_until with a predicate: false when the
  // deadline passed with `ready` still false.
  template <class Ready>
  bool Wait(std::unique_lock<std::mutex>& lock, const Deadline& deadline, Ready ready) {
    if (!OnMainThread()) {
      if (!deadline) {
        m_changed.wait(lock, ready);
        return true;
      }
      return m_changed.wait_until(lock, *deadline, ready);
    }
    while (!ready()) {
      if (deadline && std::chrono::steady_clock::now() >= *deadline) return false;
      const std::uint32_t seen = m_count.load();
      lock.unlock();
      Suspend(seen, deadline);
      lock.lock();
    }
    return true;
  }

 private:
  // Main thread: gives the browser its thread until a NotifyAll after `seen`
  // or the deadline.
  void Suspend(std::uint32_t seen, const Deadline& deadline);

  std::condition_variable m_changed;
  std::atomic<std::uint32_t> m_count{0};
};

}  // namespace wzk::web
