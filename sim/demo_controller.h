#pragma once
// The demo's controller: a simulated loader that is plugged in a moment after
// start, at an older version than the carried image and at the pace of a real
// USB frame per transfer, so that an update looks and lasts as on the real
// thing (the times are in demo_timings.h).

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "sim/demo_timings.h"
#include "sim/sim_bus.h"
#include "i18n/tr.h"
#include "sim/sim_loader.h"

namespace wzk::demo {

// Two releases before the carried one (V2.21 beside V2.23), whatever the model.
static_assert(MODEL.fileVersion >= 2, "the demo's controller runs a version older than the carried one");
inline constexpr std::uint32_t DEMO_VERSION = MODEL.fileVersion - 2;
// The line the demo's window shows under its controls, so that nobody takes it for the real thing.
inline constexpr const char* DEMO_NOTICE = N_("Demo: the controller is simulated; no hardware is touched.");

class DemoController {
 public:
  DemoController();
  ~DemoController();
  DemoController(const DemoController&) = delete;
  DemoController& operator=(const DemoController&) = delete;

  HidBus& Bus() { return m_bus; }

 private:
  sim::SimBus m_bus;
  std::shared_ptr<sim::SimLoader> m_loader;
  std::mutex m_mutex;
  std::condition_variable m_stop;
  bool m_stopping = false;
  std::thread m_plugger;
};

}  // namespace wzk::demo
