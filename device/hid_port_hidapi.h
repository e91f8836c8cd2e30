#pragma once
// One open HID interface, through hidapi (on Linux a hidraw node). Only the
// hidapi bus makes these.

#include <hidapi.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "device/hid_bus.h"

namespace wzk {

struct UsbIds {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

class HidapiHidPort : public HidPort {
 public:
  // Takes ownership of `device` and closes it when destroyed. `listedIds` are
  // the IDs the enumeration showed for its path, used when hidapi can't say.
  HidapiHidPort(hid_device* device, std::optional<UsbIds> listedIds);
  ~HidapiHidPort() override;
  HidapiHidPort(const HidapiHidPort&) = delete;
  HidapiHidPort& operator=(const HidapiHidPort&) = delete;

  bool GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) override;
  // All 65 bytes, report ID 0 first: the ID byte is taken (on Linux by the
  // hidraw node) and the rest sent; the count hidapi returns includes it, so
  // anything under 65 is SHORT. A controller that has been unplugged fails
  // here as GONE (on Linux ENODEV).
  TransferResult Write(const Report& report) override;
  // hid_read_timeout: the input reports that came since the open wait to be
  // read (on Linux the hidraw node keeps every one), and 0 ms does not block.
  // A report of fewer than 64 bytes is SHORT; hidapi's "device disconnected"
  // (the node hung up, with no system call failing) is GONE.
  TransferResult Read(Report& report, std::chrono::milliseconds limit) override;

 private:
  hid_device* m_device;
  std::optional<UsbIds> m_listedIds;
};

}  // namespace wzk
