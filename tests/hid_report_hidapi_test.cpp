#include "device/hid_report_hidapi.h"

#include <gtest/gtest.h>

#include <cerrno>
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

namespace wzk {
namespace {

// What hidapi's results say of a transfer: a whole report or not, and which
// errno is which cause. A write of fewer than 65 bytes counted is short, as
// every port's is.
TEST(HidapiTransferResults, EachResultAndErrnoHasItsCause) {
  const struct {
    const char* name;
    bool write;
    int result;
    int error;
    std::string cause;  // "" for done
  } cases[] = {
      {"whole write", true, 65, 0, ""},
      {"write taken in part", true, 40, 0, "short (40 of 65 bytes)"},
      {"write of nothing", true, 0, 0, "short (0 of 65 bytes)"},
      {"write to a pulled controller", true, -1, ENODEV, "gone"},
      {"write refused by the device", true, -1, EPIPE, "refused 32 (Broken pipe)"},
      {"write with an I/O error", true, -1, EIO, "I/O error 5 (Input/output error)"},
      {"write that timed out in the driver", true, -1, ETIMEDOUT, "timed out"},
      {"whole read", false, 64, 0, ""},
      {"read of a short report", false, 10, 0, "short (11 of 65 bytes)"},
      {"read timed out", false, 0, 0, "timed out"},
      {"read of a node that hung up", false, -1, 0, "gone"},
      {"read with an I/O error", false, -1, EIO, "I/O error 5 (Input/output error)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HidapiInput raw{};
    raw.fill(0x42);
    Report report{};
    report.fill(0x5A);
    const TransferResult result =
        c.write ? HidapiWriteResult(c.result, c.error) : HidapiReadResult(c.result, c.error, raw, report);
    EXPECT_EQ(result.Done(), c.cause.empty());
    EXPECT_EQ(CauseText(result), c.cause);
    if (!c.write) {
      EXPECT_EQ(report[1], result.Done() ? 0x42 : 0x5A) << "filled only from a whole report";
    }
  }
}

}  // namespace
}  // namespace wzk
