#pragma once
// Every timing of the demos, in one place: the Linux and Windows windows, the
// web page and wzk6804-flash --demo share the simulated controller, and the
// two desktop demos click Update by themselves for the screenshot scripts.
// The scripts wait for what the demo says (or shows), never for these times.

#include <chrono>

namespace wzk::demo {

// From the start to the simulated controller being plugged in: the window
// shows empty first, as it does when started before the controller. It
// notices the plug at once, so the delay alone keeps it empty until it is
// surely up, on a slow machine too (a web page takes longest).
inline constexpr std::chrono::milliseconds PLUG_DELAY{2500};
// Each transfer takes one USB frame, so that an update lasts as on the real thing.
inline constexpr std::chrono::microseconds TRANSFER_LATENCY{1000};

// Unattended (WZK_DEMO_AUTOCLICK=1): how often the demo looks whether the
// window shows the identified controller with Update enabled.
inline constexpr std::chrono::milliseconds AUTOCLICK_POLL{100};
// Then, from saying "identified" to the click: time for a script to take its
// picture of the identified window (it takes well under a second, under Wine
// too); a script that is slower sees "clicked" first and says so.
inline constexpr std::chrono::milliseconds AUTOCLICK_DELAY{3000};

}  // namespace wzk::demo
