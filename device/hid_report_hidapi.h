#pragma once
// How an input report read through hidapi (on Linux from a hidraw node)
// becomes the program's 65-byte Report. hid_read hands over the report proper
// only: for a device without numbered reports (the controller uses none)
// there is no report ID byte, so the 64 bytes read are bytes 1-64 of the
// Report and byte 0 is set to 0.

#include <array>
#include <cstdint>

#include "device/report.h"
#include "device/transfer_result.h"

namespace wzk {

inline constexpr std::size_t HIDAPI_INPUT_SIZE = REPORT_SIZE - 1;  // 64
using HidapiInput = std::array<std::uint8_t, HIDAPI_INPUT_SIZE>;

// readResult is what the read returned for `raw`: a byte count, 0 for a
// timeout, or -1 for an error. A whole report (64) fills it: byte 0 <- 0,
// bytes 1-64 <- raw. A short report is not the controller's (it always sends
// all 64 bytes) and, like a timeout, an error or a count that can't be true,
// leaves `report` untouched and returns false.
bool ReportFromHidapiRead(int readResult, const HidapiInput& raw, Report& report);

// What hid_write's count says of a whole report (65 bytes, the ID counted):
// fewer is SHORT; -1 is the cause `error` (errno) names.
TransferResult HidapiWriteResult(int written, int error);
// What hid_read_timeout's result says, filling `report` as above: 0 is a
// timeout, a short report SHORT, -1 with `error` (errno) 0 hidapi's own
// "device disconnected" (the node hung up: GONE), -1 with one its cause.
TransferResult HidapiReadResult(int readResult, int error, const HidapiInput& raw, Report& report);

}  // namespace wzk
