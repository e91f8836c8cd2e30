// The controller through SetupAPI and the HID library, for a build with
// firmware for a real controller.
#include "app/flash/flash_sources.h"
#include "device/hid_bus_windows.h"

namespace wzk {

HidBus* FlashHardwareBus() {
  static WindowsHidBus bus;
  return &bus;
}

std::string FlashNotFoundAdvice() { return {}; }

}  // namespace wzk
