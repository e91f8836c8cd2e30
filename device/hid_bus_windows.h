#pragma once
// The HID bus of Windows: SetupAPI lists the present HID interfaces, and each
// one opens as a WindowsHidPort.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "device/hid_bus.h"

namespace wzk {

class WindowsHidBus : public HidBus {
 public:
  // Builds a fresh device-information set for every call, so each index sees
  // the interfaces present at that moment.
  std::optional<std::string> InterfacePath(std::uint32_t index) override;
  std::unique_ptr<HidPort> Open(const std::string& path) override;
};

}  // namespace wzk
