#include "device/hid_report_hidapi.h"

#include <algorithm>

namespace wzk {

bool ReportFromHidapiRead(int readResult, const HidapiInput& raw, Report& report) {
  if (readResult != static_cast<int>(raw.size())) return false;
  report[0] = 0;  // the report ID: the controller numbers no reports
  std::copy(raw.begin(), raw.end(), report.begin() + 1);
  return true;
}

}  // namespace wzk
