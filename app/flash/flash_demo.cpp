// A wzk6804-flash build that carries the stand-in: --demo runs the window
// demo's simulated controller, or, with WZK_DEMO_CONTROLLERS set, a table of
// several (for --all's tests and benchmark; see DemoControllers below).
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "sim/demo_controller.h"
#include "app/flash/flash_sources.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"

namespace wzk {
namespace {

// WZK_DEMO_CONTROLLERS="0221,0221:fail=30,0300:plug=500": one simulated
// loader per entry, at the path sim:demo-N (N from 1), running the firmware
// version given in hex, plugged in after plug= milliseconds (0 unless given).
// An entry may say how its update goes wrong: fail=B, the erase request of
// block B cannot be written; pull=B, it is pulled out during block B;
// lost-final, the final version request gets no reply. An entry "other" is
// a device on the controller's IDs that does not answer as the loader. With
// leave, a device is pulled out once it is sent a keep-alive, that is once
// a bench has done with it and waits for it to go. Every process of
// --all makes the same table, so that a child finds "its" controller by its
// path; what goes wrong is counted from that process's own first request.
class DemoControllers {
 public:
  explicit DemoControllers(const std::string& table) {
    std::istringstream entries(table);
    for (std::string entry; std::getline(entries, entry, ',');) {
      if (entry.empty()) continue;
      std::istringstream fields(entry);
      std::string version;
      std::getline(fields, version, ':');
      const std::string path = "sim:demo-" + std::to_string(m_loaders.size() + 1);
      std::shared_ptr<sim::SimDevice> loader;
      if (version == "other")
        loader = std::make_shared<sim::SimOtherFirmware>(path);
      else
        loader = std::make_shared<sim::SimLoader>(static_cast<std::uint32_t>(std::strtoul(version.c_str(), nullptr, 16)), path);
      loader->SetLatency(demo::TRANSFER_LATENCY);
      loader->SetRecording(false);
      bool leave = false;
      sim::FaultPlan faults;
      std::chrono::milliseconds plug{0};
      for (std::string field; std::getline(fields, field, ':');) {
        const auto equals = field.find('=');
        const std::string name = field.substr(0, equals);
        const unsigned long value = equals == std::string::npos ? 0 : std::strtoul(field.c_str() + equals + 1, nullptr, 10);
        // Identification's two requests and replies come first, then the
        // update's version request; each block is 19 writes and 3 reads.
        if (name == "fail") faults.failWrites.insert(2 + 2 + 19 * value);
        if (name == "pull") faults.vanishAfter = 4 + 2 + 22 * value + 5;
        if (name == "lost-final") faults.timeoutReads.insert(2 + 1 + 3 * BLOCK_COUNT + 1);
        if (name == "plug") plug = std::chrono::milliseconds(value);
        if (name == "leave") leave = true;
      }
      loader->SetFaults(faults);
      if (leave) loader->SetRecording(true);  // to see the keep-alive
      if (plug.count() == 0)
        m_bus.Plug(loader);
      else
        m_pluggers.emplace_back([this, loader, plug] {
          std::this_thread::sleep_for(plug);
          m_bus.Plug(loader);
        });
      if (leave)
        m_pluggers.emplace_back([this, loader] {
          while (!m_ending && !KeptAlive(*loader)) std::this_thread::sleep_for(LEAVE_POLL);
          if (!m_ending) m_bus.Unplug(*loader);
        });
      m_loaders.push_back(std::move(loader));
    }
  }
  ~DemoControllers() {
    m_ending = true;
    for (std::thread& t : m_pluggers) t.join();
  }
  HidBus& Bus() { return m_bus; }

 private:
  static constexpr std::chrono::milliseconds LEAVE_POLL{5};
  static bool KeptAlive(const sim::SimDevice& device) {
    for (const sim::Transfer& t : device.Transfers())
      if (t.kind == sim::Transfer::WRITE && RequestCommand(t.report) == CMD_KEEP_ALIVE) return true;
    return false;
  }

  sim::SimBus m_bus;
  std::atomic<bool> m_ending{false};
  std::vector<std::shared_ptr<sim::SimDevice>> m_loaders;
  std::vector<std::thread> m_pluggers;
};

}  // namespace

std::function<HidBus&()> FlashDemoBus() {
  return []() -> HidBus& {
    if (const char* table = std::getenv("WZK_DEMO_CONTROLLERS"); table && *table) {
      static DemoControllers controllers(table);
      return controllers.Bus();
    }
    static demo::DemoController controller;
    return controller.Bus();
  };
}

}  // namespace wzk
