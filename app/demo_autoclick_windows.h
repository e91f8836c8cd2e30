#pragma once
// Clicks the demo window's Update button once, a while after the simulated
// controller is shown, so that a script can take pictures of the window before
// and after an update without a user.

#include <atomic>
#include <chrono>
#include <thread>

namespace wzk::demo {

// Long enough for a picture of the identified controller before the click.
inline constexpr std::chrono::milliseconds AUTOCLICK_DELAY{3000};
// How often to look for the window and its enabled button.
inline constexpr std::chrono::milliseconds AUTOCLICK_POLL{100};

class DemoAutoClick {
 public:
  // `uiThread`: the Windows thread id of the thread that will run the window.
  explicit DemoAutoClick(unsigned long uiThread);
  ~DemoAutoClick();
  DemoAutoClick(const DemoAutoClick&) = delete;
  DemoAutoClick& operator=(const DemoAutoClick&) = delete;

 private:
  void Run();
  bool Pause(std::chrono::milliseconds duration);  // false once stopping

  const unsigned long m_uiThread;
  std::atomic<bool> m_stopping{false};
  std::thread m_thread;
};

}  // namespace wzk::demo
