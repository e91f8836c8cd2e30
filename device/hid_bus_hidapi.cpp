/*
 * Turns a search into three steps: hidapi's listing is copied into plain entries, SearchListing
 * tries them against the caller's visitor, and the outcome is stored and then told. The outcome is
 * built in a local, so no lock is held while nodes are opened. Watching is separate and lives as
 * long as `m_events`.
 */
#include "device/hid_bus_hidapi.h"

#include <hidapi.h>

#include "device/hid_port_hidapi.h"

namespace wzk {
namespace {

// hidapi wants hid_init before its first use and is not to be initialised
// twice at once; a function-local static runs it exactly once.
bool HidapiReady() {
  // A failed hid_init is remembered too: from then on List gives nothing and Open gives nullptr.
  static const bool ready = hid_init() == 0;
  return ready;
}

struct EnumerationFree {
  void operator()(hid_device_info* list) const { hid_free_enumeration(list); }
};

}  // namespace

HidapiNodes::HidapiNodes() { HidapiReady(); }

std::vector<ListedInterface> HidapiNodes::List(std::uint16_t vendorId, std::uint16_t productId) {
  std::vector<ListedInterface> listed;
  if (!HidapiReady()) return listed;
  // hidapi owns this list and its strings; the entries copy the path, so they outlive it.
  const std::unique_ptr<hid_device_info, EnumerationFree> list(hid_enumerate(vendorId, productId));
  for (const hid_device_info* info = list.get(); info != nullptr; info = info->next) {
    if (info->path != nullptr) listed.push_back({info->path, info->vendor_id, info->product_id});
  }
  return listed;
}

std::unique_ptr<HidPort> HidapiNodes::Open(const ListedInterface& listed) {
  hid_device* device = HidapiReady() ? hid_open_path(listed.path.c_str()) : nullptr;
  if (device == nullptr) return nullptr;
  return std::make_unique<HidapiHidPort>(device, UsbIds{listed.vendorId, listed.productId});
}

HidapiHidBus::HidapiHidBus() : m_hidapi(std::make_unique<HidapiNodes>()), m_nodes(*m_hidapi) {}

HidapiHidBus::HidapiHidBus(HidNodes& nodes) : m_nodes(nodes) {}

HidapiHidBus::~HidapiHidBus() { StopWatching(); }

bool HidapiHidBus::Watch(HidEventHandler onEvent) {
  // Ends the old watch first; the assignment alone would start the new one while the old still
  // ran.
  m_events.reset();
  m_events = HidNodeEvents::Start(std::move(onEvent));
  return m_events != nullptr;
}

void HidapiHidBus::StopWatching() { m_events.reset(); }

void HidapiHidBus::EachMatch(std::uint16_t vendorId, std::uint16_t productId, const MatchVisitor& take) {
  HidapiSearch search;
  SearchListing(
      m_nodes, vendorId, productId,
      [&](const std::string& path, std::unique_ptr<HidPort>& port) {
        search.found = take(path, port);
        return search.found;
      },
      [&](const ListedInterface& listed) {
        if (m_nodes.Refused(listed.path)) search.refused.push_back(listed.path);
      });
  {
    std::lock_guard lock(m_lastMutex);
    // Numbered under the lock, so searches ending together get different numbers: after 4 come 5
    // and 6.
    search.number = m_last.number + 1;
    m_last = search;
  }
  // `m_lastMutex` is free again here, so `m_told` may call LastSearch, but calling TellSearchEnded
  // from it would deadlock.
  std::lock_guard lock(m_toldMutex);
  if (m_told) m_told(search);
}

HidapiSearch HidapiHidBus::LastSearch() const {
  std::lock_guard lock(m_lastMutex);
  return m_last;
}

void HidapiHidBus::TellSearchEnded(SearchEnded told) {
  std::lock_guard lock(m_toldMutex);
  m_told = std::move(told);
}

}  // namespace wzk
