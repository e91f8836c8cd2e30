#pragma once
// Clicks the demo window's Update button once, a while after the simulated
// controller is shown, so that a script can take pictures of the window before
// and after an update without a user. A program for the Windows subsystem has
// no standard output (under Wine, started from explorer's desktop, none
// reaches the script), so the steps are written to a file the script names.

#include <atomic>
#include <string>
#include <thread>

#include "sim/demo_timings.h"

namespace wzk::demo {

class DemoAutoClick {
 public:
  // `uiThread`: the Windows thread id of the thread that will run the window.
  // `events`: the file that gets a line "identified" once the window shows
  // the controller and "clicked" as Update is clicked ("" for none).
  DemoAutoClick(unsigned long uiThread, std::string events);
  ~DemoAutoClick();
  DemoAutoClick(const DemoAutoClick&) = delete;
  DemoAutoClick& operator=(const DemoAutoClick&) = delete;

 private:
  void Run();
  bool Pause(std::chrono::milliseconds duration);  // false once stopping
  void Say(const char* line) const;

  const unsigned long m_uiThread;
  const std::string m_events;
  std::atomic<bool> m_stopping{false};
  std::thread m_thread;
};

}  // namespace wzk::demo
