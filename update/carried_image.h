#pragma once
// Whether the image a program carries is the stand-in development image, and
// what a program for a real controller says about it wherever it shows
// itself (its window, its command line). The stand-in is made for the
// simulated controller: written to a real one it erases block 0 and leaves
// bytes its loader cannot use.

#include <string>

#include "i18n/tr.h"

namespace wzk {

// Defined with CarriedFirmware() by the firmware library the executable is
// linked with, from the image's content: true for the stand-in whichever
// folder it was given from.
bool CarriedFirmwareIsStandIn();

inline constexpr const char* STANDIN_NOTICE =
    N_("Test build: this program carries a stand-in firmware image that would break a real "
       "controller. Do not update a real controller with it.");

// STANDIN_NOTICE for a program that carries the stand-in, "" for one that
// carries the controller's real firmware.
inline std::string CarriedFirmwareNotice() { return CarriedFirmwareIsStandIn() ? STANDIN_NOTICE : ""; }

}  // namespace wzk
