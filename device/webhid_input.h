#pragma once
// How an input report that WebHID delivers becomes the program's 65-byte
// Report. The browser hands over the report's ID (0 for a device that numbers
// no reports, as the controller) and its data, as long as the device made it.
// Byte 0 <- the ID, bytes 1-64 <- the data, cut at 64 bytes; past a short
// report the bytes are zeroed, so that nothing of an earlier report shows
// through. Kept apart from the page's bus so that it builds and is fuzzed
// natively.

#include <cstdint>
#include <span>

#include "device/report.h"

namespace wzk {

void ReportFromWebHidInput(std::uint8_t reportId, std::span<const std::uint8_t> data, Report& report);

}  // namespace wzk
