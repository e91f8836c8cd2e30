/*
 * Turns hidapi's return counts and error numbers into a TransferResult. The read side sorts out
 * negative and zero results first, then lets ReportFromHidapiRead decide whether the count is a
 * whole report, so the caller's report is written only on the way to DONE.
 */
#include "device/hid_report_hidapi.h"

#include <algorithm>

#include "device/transfer_errno.h"

namespace wzk {

bool ReportFromHidapiRead(int readResult, const HidapiInput& raw, Report& report) {
  if (readResult != static_cast<int>(raw.size())) return false;
  report[0] = 0;  // the report ID: the controller numbers no reports
  std::copy(raw.begin(), raw.end(), report.begin() + 1);
  return true;
}

TransferResult HidapiWriteResult(int written, int error) {
  if (written < 0) return TransferFromErrno(error);
  if (static_cast<std::size_t>(written) < REPORT_SIZE) return TransferResult::Of(TransferStatus::SHORT, written);
  return TransferResult::Ok();
}

TransferResult HidapiReadResult(int readResult, int error, const HidapiInput& raw, Report& report) {
  if (readResult < 0) return error == 0 ? TransferResult::Of(TransferStatus::GONE) : TransferFromErrno(error);
  if (readResult == 0) return TransferResult::Of(TransferStatus::TIMED_OUT);
  if (!ReportFromHidapiRead(readResult, raw, report)) {
    // The count lacks the report ID byte, so one is added to compare with REPORT_SIZE: 12 bytes
    // read are reported as 13 of 65.
    if (static_cast<std::size_t>(readResult) < raw.size()) return TransferResult::Of(TransferStatus::SHORT, readResult + 1);
    return TransferResult::Of(TransferStatus::IO_ERROR, 0, "a read longer than the buffer");
  }
  return TransferResult::Ok();
}

}  // namespace wzk
