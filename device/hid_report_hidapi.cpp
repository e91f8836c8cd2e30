#include "device/hid_report_hidapi.h"

#include <algorithm>

namespace wzk {

bool ReportFromHidapiRead(int readResult, const HidapiInput& raw, Report& report) {
  if (readResult <= 0 || static_cast<std::size_t>(readResult) > raw.size()) return false;
  const auto count = static_cast<std::ptrdiff_t>(readResult);
  report.fill(0);  // byte 0, the report ID, is 0: the controller numbers no reports
  std::copy(raw.begin(), raw.begin() + count, report.begin() + 1);
  return true;
}

}  // namespace wzk
