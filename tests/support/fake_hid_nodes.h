#pragma once
// hidraw nodes for the hidapi bus without hidapi: the simulated devices of a
// SimBus, listed as hidapi lists them (by the IDs asked for, in plugging
// order, without opening any), with the enumerations and the IDs they asked
// for counted, and chosen nodes refusing this user. Reads on the ports it
// opens wait at most `longestRead`.

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "device/hid_bus_hidapi.h"
#include "sim/sim_bus.h"
#include "support/short_reads.h"

namespace wzk::testing {

class FakeHidNodes : public HidNodes {
 public:
  explicit FakeHidNodes(sim::SimBus& bus, std::chrono::milliseconds longestRead = std::chrono::milliseconds::max())
      : m_bus(bus), m_longestRead(longestRead) {}

  // The nodes at these paths fail to open with EACCES (a missing udev rule).
  void Refuse(std::set<std::string> paths) {
    std::lock_guard lock(m_mutex);
    m_refused = std::move(paths);
  }
  // A listing that ignores the IDs asked for and gives every node.
  void ListEverything(bool on) {
    std::lock_guard lock(m_mutex);
    m_listEverything = on;
  }
  // The IDs of every enumeration so far, in order.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> Enumerations() const {
    std::lock_guard lock(m_mutex);
    return m_enumerations;
  }

  std::vector<ListedInterface> List(std::uint16_t vendorId, std::uint16_t productId) override {
    bool everything = false;
    {
      std::lock_guard lock(m_mutex);
      m_enumerations.emplace_back(vendorId, productId);
      everything = m_listEverything;
    }
    return everything ? m_bus.List(0, 0) : m_bus.List(vendorId, productId);
  }
  std::unique_ptr<HidPort> Open(const ListedInterface& listed) override {
    if (Refused(listed.path)) return nullptr;
    return ShortenReads(m_bus.Open(listed), m_longestRead);
  }
  bool Refused(const std::string& path) override {
    std::lock_guard lock(m_mutex);
    return m_refused.count(path) != 0;
  }

 private:
  sim::SimBus& m_bus;
  const std::chrono::milliseconds m_longestRead;
  mutable std::mutex m_mutex;
  std::set<std::string> m_refused;
  bool m_listEverything = false;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> m_enumerations;
};

}  // namespace wzk::testing
