// A wzk6804-flash build that carries the stand-in: --demo runs the window
// demo's simulated controller.
#include <memory>

#include "app/demo_controller.h"
#include "app/flash_sources.h"

namespace wzk {

std::function<HidBus&()> FlashDemoBus() {
  return []() -> HidBus& {
    static demo::DemoController controller;
    return controller.Bus();
  };
}

}  // namespace wzk
