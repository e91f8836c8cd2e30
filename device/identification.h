#pragma once
// The short exchanges with a controller outside an update: telling the loader
// from other firmware on the controller's IDs, reading the version it runs,
// and the keep-alive that tells whether a held one is still there.

#include <atomic>
#include <cstdint>

#include "device/device_link.h"

namespace wzk {

// The version most recently read from a controller, by whichever thread holds
// the link. Never reset when a controller leaves.
extern std::atomic<std::uint32_t> g_deviceVersion;

// True when the opened device answers the version request with the loader's
// marker and takes the whole-area checksum request. A device that gives no
// version reply at all (error or READ_LIMIT) is not taken for the loader.
// `unwritable`, where given, says whether it was false because a request
// could not be written: a device pulled out as it was opened (its node
// outlives it for a moment), not one that answered as something else.
bool IdentifyDevice(DeviceLink& link, bool* unwritable = nullptr);

// Reads the version without the marker test. False only when the request
// cannot be written; a failed read leaves g_deviceVersion as it was, and says
// so in `answered` where that is given.
bool QueryVersion(DeviceLink& link, bool* answered = nullptr);

// Writes a keep-alive (the loader sends no reply); false when it cannot be
// written, which is how a held controller is known to have gone.
bool KeepAlive(DeviceLink& link);

}  // namespace wzk
