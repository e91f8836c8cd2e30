/*
 * Builds a whole Report from WebHID input: shorter data is padded with zeros, longer data cut at
 * 64 bytes.
 */
#include "device/webhid_input.h"

#include <algorithm>

namespace wzk {

void ReportFromWebHidInput(std::uint8_t reportId, std::span<const std::uint8_t> data, Report& report) {
  report.fill(0);
  report[0] = reportId;
  const std::size_t count = std::min(data.size(), REPORT_SIZE - 1);
  std::copy_n(data.begin(), count, report.begin() + 1);
}

}  // namespace wzk
