/*
 * Keeps the list of plugged-in simulated devices and shows it to the host's search as single paths
 * or as one listing; an opened path becomes a port that forwards each transfer to its device. Plug
 * and Unplug change the list under m_mutex and tell the watcher only after releasing it, so that a
 * handler may search the bus or open a port at once. The handler has a lock of its own,
 * m_watchMutex.
 */
#include "sim/sim_bus.h"

#include <algorithm>

namespace wzk::sim {
namespace {

class SimPort : public HidPort {
 public:
  // The generation is taken once, at opening. If it is 0 here, pulling the device out makes it 1,
  // and this port goes on failing even after the device is plugged in again.
  explicit SimPort(std::shared_ptr<SimDevice> device)
      : m_device(std::move(device)), m_generation(m_device->Generation()) {
    m_device->NoteOpened();
  }
  ~SimPort() override { m_device->NoteClosed(); }
  SimPort(const SimPort&) = delete;
  SimPort& operator=(const SimPort&) = delete;

  bool GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) override {
    if (!m_device->Plugged() || m_device->Generation() != m_generation) return false;
    vendorId = m_device->VendorId();
    productId = m_device->ProductId();
    return true;
  }
  TransferResult Write(const Report& report) override { return m_device->Write(m_generation, report); }
  TransferResult Read(Report& report, std::chrono::milliseconds limit) override {
    return m_device->Read(m_generation, report, limit);
  }

 private:
  std::shared_ptr<SimDevice> m_device;
  std::uint64_t m_generation;
};

}  // namespace

void SimBus::Plug(std::shared_ptr<SimDevice> device, std::optional<std::size_t> position) {
  {
    std::lock_guard lock(m_mutex);
    device->SetPlugged(true);
    // A position past the end is cut to the size: 5 in a list of 2 appends.
    const auto at = position ? m_devices.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(*position, m_devices.size()))
                             : m_devices.end();
    m_devices.insert(at, std::move(device));
  }
  Tell(HidEvent::Arrived);
}

void SimBus::Unplug(const SimDevice& device) {
  {
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_devices.begin(), m_devices.end(),
                           [&](const auto& d) { return d.get() == &device; });
    // A device that is not in the list, such as one unplugged twice, brings no Removed event.
    if (it == m_devices.end()) return;
    (*it)->SetPlugged(false);
    m_devices.erase(it);
  }
  Tell(HidEvent::Removed);
}

bool SimBus::Watch(HidEventHandler onEvent) {
  std::lock_guard lock(m_watchMutex);
  if (!m_watchable) return false;
  m_onEvent = std::move(onEvent);
  return true;
}

void SimBus::StopWatching() {
  std::lock_guard lock(m_watchMutex);
  m_onEvent = {};
}

void SimBus::SetWatchable(bool watchable) {
  std::lock_guard lock(m_watchMutex);
  m_watchable = watchable;
}

bool SimBus::Watched() const {
  std::lock_guard lock(m_watchMutex);
  return static_cast<bool>(m_onEvent);
}

// The handler runs with m_watchMutex held, which is not recursive, so it must not call Watch,
// StopWatching, SetWatchable or Watched itself.
void SimBus::Tell(HidEvent event) {
  std::lock_guard lock(m_watchMutex);
  if (m_onEvent) m_onEvent(event);
}

void SimBus::BreakPathAt(std::optional<std::uint32_t> index) {
  std::lock_guard lock(m_mutex);
  m_brokenPath = index;
}

int SimBus::Listings() const {
  std::lock_guard lock(m_mutex);
  return m_listings;
}

std::optional<std::string> SimBus::InterfacePath(std::uint32_t index) {
  std::lock_guard lock(m_mutex);
  ++m_listings;
  // A device that vanished by itself (an injected fault) leaves the listing too.
  std::erase_if(m_devices, [](const auto& d) { return !d->Plugged(); });
  // The index counts what is left after the erase: of three devices with the first one gone, index
  // 0 is the former second. A broken path gives the same nullopt as the end of the list.
  if (index >= m_devices.size() || m_brokenPath == index) return std::nullopt;
  return m_devices[index]->Path();
}

void SimBus::EachMatch(std::uint16_t vendorId, std::uint16_t productId, const MatchVisitor& take) {
  if (m_form == SearchForm::OneListing)
    SearchListing(*this, vendorId, productId, take);
  else
    SearchEachIndex(*this, vendorId, productId, take);
}

std::vector<ListedInterface> SimBus::List(std::uint16_t vendorId, std::uint16_t productId) {
  std::lock_guard lock(m_mutex);
  ++m_listings;
  std::erase_if(m_devices, [](const auto& d) { return !d->Plugged(); });
  std::vector<ListedInterface> listed;
  for (const auto& d : m_devices) {
    // 0 matches any ID, as in hidapi.
    if ((vendorId == 0 || d->VendorId() == vendorId) && (productId == 0 || d->ProductId() == productId))
      listed.push_back({d->Path(), d->VendorId(), d->ProductId()});
  }
  return listed;
}

std::unique_ptr<HidPort> SimBus::Open(const std::string& path) {
  std::lock_guard lock(m_mutex);
  // A device that refuses to open does not end the search, so a later one with the same path can
  // still be opened.
  for (const auto& device : m_devices) {
    if (device->Path() == path && device->Plugged() && device->Openable())
      return std::make_unique<SimPort>(device);
  }
  return nullptr;
}

}  // namespace wzk::sim
