#pragma once
// wzk6804-flash --all: every controller that answers as the loader updated at
// the same time, each by a child process of this program (--path PATH
// --json), so that each run has the process-wide state of a single update to
// itself. This process lists and identifies the controllers, starts the
// children, shows their progress and outcomes, and holds the guards while any
// of them writes.

#include <string>

#include "cli/flash_command.h"
#include "cli/flash_json.h"
#include "cli/flash_options.h"
#include "device/device_link.h"

namespace wzk::cli {

// With o.repeat, controllers are taken as they come until `stop`.
int FlashAll(FlashContext& c, const FlashOptions& o, HidBus& bus, DeviceLink& link, StopFlag& stop);

// Shared with the single update's command.
std::string IdText();  // "0079:1836"
// "3 verified, 1 failed" (", 2 refused" when any were), in the owner's language.
Json NotLoaderEvent(const std::string& path);

}  // namespace wzk::cli
