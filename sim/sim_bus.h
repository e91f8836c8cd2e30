#pragma once
// A HidBus of simulated interfaces, listed in the order they were plugged in.
// Devices may be plugged in and pulled out at any moment, from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_bus.h"
#include "sim/sim_device.h"

namespace wzk::sim {

class SimBus : public HidBus {
 public:
  // Appends the device to the listing (or puts it at `position`).
  void Plug(std::shared_ptr<SimDevice> device, std::optional<std::size_t> position = std::nullopt);
  // Pulls it out: it leaves the listing and every handle on it fails from now on.
  void Unplug(const SimDevice& device);
  // The path of listing entry `index` cannot be fetched (nullopt: all can).
  void BreakPathAt(std::optional<std::uint32_t> index);
  int Listings() const;  // InterfacePath calls so far

  std::optional<std::string> InterfacePath(std::uint32_t index) override;
  std::unique_ptr<HidPort> Open(const std::string& path) override;

 private:
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<SimDevice>> m_devices;
  std::optional<std::uint32_t> m_brokenPath;
  int m_listings = 0;
};

}  // namespace wzk::sim
