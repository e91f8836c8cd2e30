// The controller through hidraw, for a build with firmware for a real controller.
#include "app/access_hint_linux.h"
#include "app/flash/flash_sources.h"
#include "device/hid_bus_hidapi.h"

namespace wzk {

namespace {
HidapiHidBus& Bus() {
  static HidapiHidBus bus;
  return bus;
}
}  // namespace

HidBus* FlashHardwareBus() { return &Bus(); }

std::string FlashNotFoundAdvice() { return AccessHint(Bus().LastSearch(), ""); }

}  // namespace wzk
