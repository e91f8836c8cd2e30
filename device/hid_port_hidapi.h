#pragma once
// One open hidraw interface, through hidapi. Only the Linux bus makes these.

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

class LinuxHidPort : public HidPort {
 public:
  // Takes ownership of `device` and closes it when destroyed. `listedIds` are
  // the IDs the enumeration showed for its path, used when hidapi can't say.
  LinuxHidPort(hid_device* device, std::optional<UsbIds> listedIds);
  ~LinuxHidPort() override;
  LinuxHidPort(const LinuxHidPort&) = delete;
  LinuxHidPort& operator=(const LinuxHidPort&) = delete;

  bool GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) override;
  // All 65 bytes, report ID 0 first: hidraw takes the ID byte and sends the
  // rest. A controller that has been unplugged fails here (ENODEV).
  bool Write(const Report& report) override;
  // hid_read_timeout: hidraw keeps every input report of the open node until
  // it is read, and 0 ms does not block. A timeout fails like an error.
  bool Read(Report& report, std::chrono::milliseconds limit) override;

 private:
  hid_device* m_device;
  std::optional<UsbIds> m_listedIds;
};

}  // namespace wzk
