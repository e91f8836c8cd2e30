#pragma once
// Puts the access advice into the Linux main window: a timer on the window
// compares the newest failed searches with what the Device field shows.

#include <chrono>

#include "app/access_hint_linux.h"
#include "app/denial_watch_bus_linux.h"
#include "ui/qt/qt_platform.h"

namespace wzk {

// Often enough that the advice follows the once-a-second search closely;
// the check itself reads two values.
inline constexpr std::chrono::milliseconds HINT_POLL{500};

// The hook for QtPlatform. `bus` and `hint` must outlive the windows.
ui::qt::QtPlatform::WindowHook AccessHintHook(DenialWatchBus& bus, AccessHint& hint,
                                              std::chrono::milliseconds poll = HINT_POLL);

}  // namespace wzk
