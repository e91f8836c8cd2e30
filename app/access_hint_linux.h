#pragma once
// The advice the Linux window shows when the controller is plugged in but
// this user may not open it: what to install and that the controller must be
// plugged in again. Shown under the window's own fields, whose texts stay
// what they are for every other state.

#include <cstdint>
#include <string>

#include "app/denial_watch_bus_linux.h"

namespace wzk {

inline constexpr const char* ACCESS_HINT =
    "The controller is plugged in, but this user may not open it. Install the udev rule "
    "70-wzk6804.rules (\"cmake --install\" or the wzk6804-update .deb package does that), "
    "then unplug the controller and plug it in again.";

class AccessHint {
 public:
  // The advice to show now ("" for none), from the newest failed searches and
  // the Device field. Once a device has been shown, only a search that fails
  // after it counts: an older refusal says nothing about the present.
  std::string Update(const FailedSearches& failed, const std::string& deviceText);

 private:
  std::uint64_t m_countWhenDeviceShown = 0;
  bool m_deviceShown = false;
};

}  // namespace wzk
