#pragma once
// What a wzk6804-flash build can reach, chosen by the build: the USB bus only
// in a build that carries firmware for a real controller, the simulated
// controller only in a build whose image is the stand-in. So the stand-in can
// only reach a real controller in a build asked for by name, which says so.

#include <functional>
#include <string>

#include "device/hid_bus.h"

namespace wzk {

// The platform's HID bus, or null when this build has no firmware for a real controller.
HidBus* FlashHardwareBus();
// Advice to add when no controller was found on that bus ("" for none).
std::string FlashNotFoundAdvice();
// Makes the demo's simulated controller on first call; empty when this build has no demo.
std::function<HidBus&()> FlashDemoBus();

}  // namespace wzk
