#pragma once
// What a wzk6804-flash build can reach, chosen by the build: the USB bus only
// in a build that carries firmware for a real controller, the simulated
// controller only in a build whose image is the stand-in. So the stand-in can
// only reach a real controller in a build asked for by name, which says so.
//
// The build says which it is with WZK_FLASH_HARDWARE and WZK_FLASH_DEMO (0 or
// 1) and compiles the sources of only those it has: flash_hardware_<platform>.cpp
// and flash_demo.cpp. What a build lacks is neither compiled nor called.

#include <functional>
#include <string>

#include "device/hid_bus.h"

namespace wzk {

// The platform's HID bus (flash_hardware_<platform>.cpp).
HidBus* FlashHardwareBus();
// Advice to add when no controller was found on that bus ("" for none).
std::string FlashNotFoundAdvice();
// Makes the demo's simulated controller on first call (flash_demo.cpp).
std::function<HidBus&()> FlashDemoBus();

}  // namespace wzk
