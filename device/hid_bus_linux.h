#pragma once
// The HID bus on Linux: hidapi's hidraw backend, one /dev/hidraw node per
// interface. A search asks hidapi once for the nodes listed with the IDs
// sought, from sysfs, and opens only those: the keyboards, mice, headsets and
// security keys beside the controller are never opened, so a search once a
// second neither wakes them from USB suspend nor disturbs their own programs.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/hid_bus.h"
#include "device/hid_search.h"

namespace wzk {

// What the bus needs of the system: the listing, the open, and whether a
// node that would not open refuses this user.
class HidrawNodes : public InterfaceListing {
 public:
  virtual bool Refused(const std::string& path) = 0;
};

// The nodes as hidapi lists and opens them.
class HidapiNodes : public HidrawNodes {
 public:
  explicit HidapiNodes(std::chrono::milliseconds readLimit = READ_LIMIT);
  // hid_enumerate(vendorId, productId); 0 matches any, as in hidapi.
  std::vector<ListedInterface> List(std::uint16_t vendorId, std::uint16_t productId) override;
  std::unique_ptr<HidPort> Open(const ListedInterface& listed) override;
  // Asked after the open failed, of the node itself, because hidapi keeps
  // its reason only as text.
  bool Refused(const std::string& path) override;

 private:
  std::chrono::milliseconds m_readLimit;
};

class LinuxHidBus : public HidBus {
 public:
  explicit LinuxHidBus(std::chrono::milliseconds readLimit = READ_LIMIT);
  // Over other nodes than hidapi's; `nodes` must outlive the bus.
  explicit LinuxHidBus(HidrawNodes& nodes);
  LinuxHidBus(const LinuxHidBus&) = delete;
  LinuxHidBus& operator=(const LinuxHidBus&) = delete;

  // One enumeration of the IDs; the listed nodes are opened in hidapi's order
  // until one reads them. Clears the denial below as it starts.
  void EachMatch(std::uint16_t vendorId, std::uint16_t productId, const MatchVisitor& take) override;

  // True when the search now running or last run met a node listed with the
  // IDs sought (the controller's) that this user may not open (no udev rule
  // giving the seat access, or not replugged since it was installed). Set even
  // when a later node was taken; it matters only after a failed search.
  // Any thread may read it.
  bool ControllerDeniedLastSearch() const { return m_controllerDenied.load(); }

 private:
  std::unique_ptr<HidapiNodes> m_hidapi;  // when the bus is over hidapi's nodes
  HidrawNodes& m_nodes;
  std::atomic<bool> m_controllerDenied{false};
};

}  // namespace wzk
