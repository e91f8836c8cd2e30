/*
 * Plugs the simulated loader into the bus from a thread of its own after PLUG_DELAY, unless the
 * destructor ends the wait first.
 */
#include "sim/demo_controller.h"

namespace wzk::demo {

DemoController::DemoController() : m_loader(std::make_shared<sim::SimLoader>(DEMO_VERSION)) {
  m_loader->SetLatency(TRANSFER_LATENCY);
  m_loader->SetRecording(false);  // a demo may run for hours
  m_plugger = std::thread([this] {
    std::unique_lock lock(m_mutex);
    if (!m_stop.wait_for(lock, PLUG_DELAY, [this] { return m_stopping; })) m_bus.Plug(m_loader);
  });
}

DemoController::~DemoController() {
  {
    std::lock_guard lock(m_mutex);
    // Set under the lock, so that the waiting thread cannot miss it.
    m_stopping = true;
  }
  m_stop.notify_all();
  m_plugger.join();
}

}  // namespace wzk::demo
