// A wzk6804-flash build without firmware for a real controller: no HID bus at all.
#include "app/flash_sources.h"

namespace wzk {

HidBus* FlashHardwareBus() { return nullptr; }

std::string FlashNotFoundAdvice() { return {}; }

}  // namespace wzk
