#pragma once
// The HID bus on Linux: hidapi's hidraw backend, one /dev/hidraw node per
// interface.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "device/hid_bus.h"

namespace wzk {

class LinuxHidBus : public HidBus {
 public:
  explicit LinuxHidBus(std::chrono::milliseconds readLimit = READ_LIMIT);
  LinuxHidBus(const LinuxHidBus&) = delete;
  LinuxHidBus& operator=(const LinuxHidBus&) = delete;

  // Enumerates afresh on every call and gives the index-th interface in
  // hidapi's order. Index 0 starts a search and clears the denial below.
  std::optional<std::string> InterfacePath(std::uint32_t index) override;
  // Opens shared for reading and writing; nullptr when it can't be opened.
  std::unique_ptr<HidPort> Open(const std::string& path) override;

  // True when the search now running or last run met an interface listed with
  // the controller's IDs whose node this user may not open (no udev rule
  // giving the seat access, or not replugged since it was installed). Set even
  // when a later interface was found; it matters only after a failed search.
  // Any thread may read it.
  bool ControllerDeniedLastSearch() const { return m_controllerDenied.load(); }

 private:
  struct Listed {
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
  };
  std::optional<Listed> LastListed(const std::string& path) const;

  std::chrono::milliseconds m_readLimit;
  mutable std::mutex m_listedLock;  // guards m_lastListed
  std::optional<Listed> m_lastListed;  // what the last InterfacePath returned
  std::atomic<bool> m_controllerDenied{false};
};

}  // namespace wzk
