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
#include "device/hid_search.h"
#include "sim/sim_device.h"

namespace wzk::sim {

// It searches in either of the systems' forms (device/hid_search.h): index by
// index, opening every interface, as on Windows; or one listing of the IDs
// sought, opening only what it lists, as on Linux.
enum class SearchForm { EachIndex, OneListing };

class SimBus : public HidBus, public IndexedInterfaces, public InterfaceListing {
 public:
  explicit SimBus(SearchForm form = SearchForm::EachIndex) : m_form(form) {}

  // Appends the device to the listing (or puts it at `position`).
  void Plug(std::shared_ptr<SimDevice> device, std::optional<std::size_t> position = std::nullopt);
  // Pulls it out: it leaves the listing and every handle on it fails from now on.
  void Unplug(const SimDevice& device);
  // Tells the one watching of each plug (Arrived) and pull (Removed), on the
  // thread that plugs or pulls, once the listing shows the change, as a
  // system tells of an interface it has set up or taken down.
  bool Watch(HidEventHandler onEvent) override;
  void StopWatching() override;
  // False: Watch refuses, as on a system without device events.
  void SetWatchable(bool watchable);
  bool Watched() const;  // someone is told of plugs and pulls now
  // The path of listing entry `index` cannot be fetched (nullopt: all can).
  // Only the index-by-index form fetches paths one at a time.
  void BreakPathAt(std::optional<std::uint32_t> index);
  int Listings() const;  // enumerations so far: InterfacePath and List calls

  void EachMatch(std::uint16_t vendorId, std::uint16_t productId, const MatchVisitor& take) override;

  std::optional<std::string> InterfacePath(std::uint32_t index) override;
  std::unique_ptr<HidPort> Open(const std::string& path) override;

  // The devices' IDs as a system lists them, without opening any.
  std::vector<ListedInterface> List(std::uint16_t vendorId, std::uint16_t productId) override;
  std::unique_ptr<HidPort> Open(const ListedInterface& listed) override { return Open(listed.path); }

 private:
  void Tell(HidEvent event);

  const SearchForm m_form;
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<SimDevice>> m_devices;
  std::optional<std::uint32_t> m_brokenPath;
  int m_listings = 0;
  bool m_watchable = true;
  // Held while the handler runs, so that StopWatching waits for a call under way.
  mutable std::mutex m_watchMutex;
  HidEventHandler m_onEvent;
};

}  // namespace wzk::sim
