// The log of every run: the line's form, the file kept small, a file that
// cannot be written said once, and the record written before the front end's
// guard lets a held signal end the process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "support/recording_view.h"
#include "update/recorded_run.h"
#include "update/run_log.h"

namespace wzk {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The clock count in the name keeps the folders of different tests apart. The caller removes the
// folder when it is done.
fs::path TempFolder() {
  const auto folder = fs::temp_directory_path() /
                      ("wzk-log-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(folder);
  return folder;
}

// The path holds backslashes, quotes and a space, and the outcome line breaks, which are what
// could break a one-line record. The start time is fixed, so repeated records have the same
// length, which the size checks below rely on.
RunRecord Sample() {
  RunRecord r;
  r.started = 1'800'000'000;
  r.program = "wzk6804-flash";
  r.path = "C:\\dev\\\"odd\" path";
  r.versionBefore = 0x0221;
  r.carriedVersion = 0x0223;
  r.outcome = "Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223";
  r.blockReached = 56;
  r.checksumTotal = 0x0035C446;
  r.duration = std::chrono::milliseconds(1385);
  return r;
}

TEST(RunLog, OneLineWithEveryFieldAndTextsQuoted) {
  const std::string line = FormatRunRecord(Sample());
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // The comparison starts at the first space because the timestamp before it depends on the
  // machine's time zone. Backslashes and quotes each gain a backslash, line breaks become spaces,
  // and 1385 ms reads 1.385s.
  EXPECT_EQ(line.substr(line.find(' ')),
            " wzk6804-flash path=\"C:\\\\dev\\\\\\\"odd\\\" path\" before=V2.21 carried=V2.23 "
            "outcome=\"Update and Verify OK! CheckSum:0x0035C446 Release:0x0223\" block=56/56 "
            "checksum=0x0035C446 duration=1.385s");
}

TEST(RunLog, LocalTimeWithItsOffsetFromUtc) {
  const std::string text = LocalTimestamp(1'800'000'000);
  // The matches point into `text`, so it has to be a named string that outlives them.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, std::regex("(\\d{4})-(\\d\\d)-(\\d\\d)T(\\d\\d):(\\d\\d):(\\d\\d)([+-])(\\d\\d):(\\d\\d)")))
      << text;
  // 1,800,000,000 s is 2027-01-15T08:00:00Z: the local wall clock minus the offset gives it back.
  const int sign = m[7] == "-" ? -1 : 1;
  // The sign covers hours and minutes alike: -03:30 is -210 minutes, not -150.
  const int offsetMinutes = sign * (std::stoi(m[8]) * 60 + std::stoi(m[9]));
  const int dayMinutes = std::stoi(m[4]) * 60 + std::stoi(m[5]);
  const int day = std::stoi(m[3]);
  // Counting days from the 15th covers zones where the local date differs. At -10:00 the clock
  // shows the 14th, 22:00: -1440 + 1320 + 600 = 480, which is 08:00 UTC.
  const int utcMinutes = (day - 15) * 24 * 60 + dayMinutes - offsetMinutes;
  EXPECT_EQ(utcMinutes, 8 * 60) << text;
  EXPECT_EQ(m[6].str(), "00");
}

TEST(RunLog, AppendsAndHandsOverToASecondFilePastTheLimit) {
  const fs::path folder = TempFolder();
  // The folder "new" does not exist yet, so the log has to create it.
  const fs::path path = folder / "new" / "update.log";
  FileRunLog log(path.string());
  log.Append(Sample());
  log.Append(Sample());
  // One byte more per record for the line end.
  EXPECT_EQ(fs::file_size(path), 2 * (FormatRunRecord(Sample()).size() + 1));

  // Grows the file to exactly the limit without writing thousands of records. The next append must
  // move it aside first, so the older file keeps that size and the new one holds a single line.
  fs::resize_file(path, RUN_LOG_LIMIT_BYTES);
  log.Append(Sample());
  fs::path older = path;
  // += adds to the file name itself, giving update.log.1; the / operator would have made a path
  // below it.
  older += ".1";
  EXPECT_EQ(fs::file_size(older), RUN_LOG_LIMIT_BYTES);
  EXPECT_EQ(fs::file_size(path), FormatRunRecord(Sample()).size() + 1);
  fs::remove_all(folder);
}

TEST(RunLog, AFileThatCannotBeWrittenIsSkippedAndSaidOnce) {
  const fs::path folder = TempFolder();
  // A regular file stands where the log's folder would have to be, so the path cannot be created,
  // whatever rights the user has.
  std::ofstream(folder / "file") << "x";
  const std::string path = (folder / "file" / "update.log").string();
  std::vector<std::string> said;
  FileRunLog log(path, [&](const std::string& why) { said.push_back(why); });
  log.Append(Sample());
  log.Append(Sample());
  ASSERT_EQ(said.size(), 1u);
  EXPECT_THAT(said[0], HasSubstr("cannot write the log " + path));
  fs::remove_all(folder);
}

// The record goes to the log before the front end's guard is let go, and the
// guard before the outcome is shown.
TEST(RecordedRun, RecordsBeforeReleasingAndReleasesBeforeShowing) {
  // It notes its call in the view's own list, where the guard notes hold and release too. One list
  // for all three gives their order. It keeps a reference, so the view must outlive it.
  class OrderLog : public RunLog {
   public:
    explicit OrderLog(testing::RecordingView& v) : view(v) {}
    void Append(const RunRecord& r) override {
      view.calls.push_back("log");
      records.push_back(r);
    }
    testing::RecordingView& view;
    std::vector<RunRecord> records;
  };
  struct Case {
    const char* name;
    std::uint32_t version;
    const char* outcome;
    unsigned block;
  };
  // 0x0221 is below the carried 0x0223 and runs through all 56 blocks. 0x0300 is above it and is
  // stopped by the version guard before block 0 is erased, yet must leave a record as well.
  for (const Case& c : {Case{"verified", 0x0221, "Update and Verify OK!", 56},
                        Case{"refused", 0x0300, MessageOf(UpdateStep::VERSION_GUARD).text, 0}}) {
    SCOPED_TRACE(c.name);
    sim::SimBus bus;
    bus.Plug(std::make_shared<sim::SimLoader>(c.version, "sim:here"));
    DeviceLink link(bus);
    ASSERT_TRUE(link.FindDevice());
    testing::RecordingView view;
    testing::RecordingGuard guard(view);
    OrderLog log(view);
    UpdateRun run;
    {
      // `recorded` is handed to RunUpdate both as view and as guard, so it sees the release and
      // the outcome and can put the log entry ahead of both. The scope ends its life before the
      // calls are examined.
      RecordedRun recorded(view, &guard, log, "wzk6804-update", link.Path());
      RunUpdate(link, CarriedFirmware(), recorded, run, &recorded);
    }
    // Gives the position of the first such call, or the list's size if there was none, so a
    // missing "log" or "release" fails the comparisons below.
    const auto at = [&](const char* call) {
      return std::find(view.calls.begin(), view.calls.end(), call) - view.calls.begin();
    };
    EXPECT_EQ(at("hold"), 0);
    EXPECT_LT(at("log"), at("release"));
    EXPECT_LT(at("release"), at("message"));
    EXPECT_EQ(guard.held, 0);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].program, "wzk6804-update");
    EXPECT_EQ(log.records[0].path, "sim:here");
    EXPECT_EQ(log.records[0].versionBefore, c.version);
    EXPECT_THAT(log.records[0].outcome, HasSubstr(c.outcome));
    EXPECT_EQ(log.records[0].blockReached, c.block);
  }
}

}  // namespace
}  // namespace wzk
