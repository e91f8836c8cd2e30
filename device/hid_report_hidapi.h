#pragma once
// How an input report read through hidapi (on Linux from a hidraw node)
// becomes the program's 65-byte Report. hid_read hands over the report proper
// only: for a device without numbered reports (the controller uses none)
// there is no report ID byte, so the 64 bytes read are bytes 1-64 of the
// Report and byte 0 is set to 0.

#include <array>
#include <cstdint>

#include "device/report.h"

namespace wzk {

inline constexpr std::size_t HIDAPI_INPUT_SIZE = REPORT_SIZE - 1;  // 64
using HidapiInput = std::array<std::uint8_t, HIDAPI_INPUT_SIZE>;

// readResult is what the read returned for `raw`: a byte count, 0 for a
// timeout, or -1 for an error. A whole report (64) fills it: byte 0 <- 0,
// bytes 1-64 <- raw. A short report is not the controller's (it always sends
// all 64 bytes) and, like a timeout, an error or a count that can't be true,
// leaves `report` untouched and returns false.
bool ReportFromHidapiRead(int readResult, const HidapiInput& raw, Report& report);

}  // namespace wzk
