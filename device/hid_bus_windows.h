#pragma once
// The HID bus of Windows: SetupAPI lists the present HID interfaces, and each
// one opens as a WindowsHidPort.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "device/hid_bus.h"
#include "device/hid_search.h"

namespace wzk {

// SetupAPI's listing carries no IDs: the search opens interface after
// interface, index by index, and reads each one's attributes.
class WindowsHidBus : public HidBus, public IndexedInterfaces {
 public:
  void EachMatch(std::uint16_t vendorId, std::uint16_t productId, const MatchVisitor& take) override {
    SearchEachIndex(*this, vendorId, productId, take);
  }
  // Builds a fresh device-information set for every call, so each index sees
  // the interfaces present at that moment.
  std::optional<std::string> InterfacePath(std::uint32_t index) override;
  std::unique_ptr<HidPort> Open(const std::string& path) override;
};

}  // namespace wzk
