#include "device/web_wait.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <climits>
#include <cmath>

extern "C" {
// device/web_wait.js, main thread only.
void wzk_main_wait(std::uint32_t* count, int seen, double limitMs);  // the program waits, the page runs
void wzk_main_wake(std::uint32_t* count);
void wzk_main_start(int (*program)());
}

namespace wzk::web {

bool OnMainThread() { return emscripten_is_main_browser_thread() != 0; }

void StartOnMainThread(int (*program)()) { wzk_main_start(program); }

void WaitPoint::NotifyAll() {
  m_count.fetch_add(1);
  m_changed.notify_all();
  auto* count = reinterpret_cast<std::uint32_t*>(&m_count);
  // A main thread waiting meanwhile wakes at once when it is this thread;
  // from another thread it wakes through the shared memory.
  if (OnMainThread())
    wzk_main_wake(count);
  else
    emscripten_futex_wake(count, INT_MAX);
}

void WaitPoint::Suspend(std::uint32_t seen, const Deadline& deadline) {
  double limit = -1;  // for ever
  if (deadline) {
    const auto left = std::chrono::duration<double, std::milli>(*deadline - std::chrono::steady_clock::now());
    limit = std::max(0.0, std::ceil(left.count()));
  }
  wzk_main_wait(reinterpret_cast<std::uint32_t*>(&m_count), static_cast<int>(seen), limit);
}

}  // namespace wzk::web
