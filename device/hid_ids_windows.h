#pragma once
// The vendor and product ID that Windows writes into the names of a HID
// interface, so that a search can tell the controller from the rest of the
// bus without opening anything:
//
//   hardware ID, USB            HID\VID_0079&PID_1836&REV_0100
//                               HID\VID_0079&PID_1836&MI_00&Col01
//   hardware ID, Bluetooth      HID\{00001124-0000-1000-8000-00805f9b34fb}_VID&00020079_PID&1836
//   hardware ID, Bluetooth LE   HID\{00001812-0000-1000-8000-00805f9b34fb}_Dev_VID&020079_PID&1836_REV&0100
//   device path                 \\?\hid#vid_0079&pid_1836#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}
//
// The path is the interface's device instance ID with '#' for '\', so it
// carries the same IDs in the same forms. Over Bluetooth the vendor ID comes
// after the number of the body that assigned it (4 hex digits classic, 2 LE):
// the ID itself is the last 4 digits, as HidD_GetAttributes reports it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace wzk {

struct HidIds {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  friend bool operator==(const HidIds&, const HidIds&) = default;
};

// The IDs of one hardware ID or one device path; nullopt when it carries none
// (a compatible ID such as "HID_DEVICE_SYSTEM_GAME", a form of some other bus,
// a malformed name). Letters may be of either case.
std::optional<HidIds> HidIdsFromName(std::string_view name);

// The first IDs in a list of hardware IDs as SetupAPI gives it: names ended by
// NULs, the list ended by an empty one. `size` bytes at most are read, so a
// list that is cut short or lacks its final NUL is read up to its end.
std::optional<HidIds> HidIdsFromHardwareIds(const char* list, std::size_t size);

}  // namespace wzk
