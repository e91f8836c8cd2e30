#pragma once
// What to do when the controller is plugged in but cannot be opened: the
// Linux programs' advice (app/access_hint_linux.h) and the page's, which a
// browser on Linux needs for the same reason.

#include "i18n/tr.h"

namespace wzk {

inline constexpr const char* ACCESS_HINT =
    N_("The controller is plugged in, but this user may not open it. Install the udev rule "
       "70-wzk6804.rules (\"cmake --install\" or the wzk6804-update .deb package does that), "
       "then unplug the controller and plug it in again.");

// The page on another system than Linux, whose browser could not open the controller.
inline constexpr const char* BROWSER_OPEN_HINT =
    N_("The browser could not open the controller. Close any other program or browser tab that uses it, "
       "then unplug the controller and plug it in again.");

}  // namespace wzk
