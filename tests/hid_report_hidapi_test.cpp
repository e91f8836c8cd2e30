#include "device/hid_report_hidapi.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <string>

namespace wzk {
namespace {

struct ReadCase {
  const char* name;
  int readResult;
  bool accepted;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

// What hid_read_timeout can return, and what becomes of it.
const ReadCase READ_CASES[] = {
    {"WholeReport", 64, true},
    {"ShortReport", 63, false},
    {"OneByte", 1, false},
    {"Timeout", 0, false},
    {"Error", -1, false},
    {"MoreThanTheBuffer", 65, false},
};

class ReportFromHidapiReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReportFromHidapiReadTest, FillsTheReportOnlyFromTheBytesRead) {
  const ReadCase& c = GetParam();
  HidapiInput raw{};
  std::iota(raw.begin(), raw.end(), std::uint8_t{0x80});  // 0x80, 0x81, ... marks every byte
  Report report;
  report.fill(0x5A);  // what an earlier report left

  EXPECT_EQ(ReportFromHidapiRead(c.readResult, raw, report), c.accepted);

  if (!c.accepted) {
    for (std::size_t i = 0; i < REPORT_SIZE; ++i) EXPECT_EQ(report[i], 0x5A) << "byte " << i;
    return;
  }
  EXPECT_EQ(report[0], 0x00) << "report ID";
  for (std::size_t i = 1; i < REPORT_SIZE; ++i) EXPECT_EQ(report[i], raw[i - 1]) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(ReadResults, ReportFromHidapiReadTest, testing::ValuesIn(READ_CASES),
                         [](const testing::TestParamInfo<ReadCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace wzk
