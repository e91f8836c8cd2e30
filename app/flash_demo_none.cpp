// A wzk6804-flash build for real controllers: the stand-in is not in it, so neither is the demo.
#include "app/flash_sources.h"

namespace wzk {

std::function<HidBus&()> FlashDemoBus() { return {}; }

}  // namespace wzk
