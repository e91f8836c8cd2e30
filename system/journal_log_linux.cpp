#include "system/journal_log_linux.h"

#define SD_JOURNAL_SUPPRESS_LOCATION  // the record's own fields, not where in this file it was sent
#include <syslog.h>
#include <systemd/sd-journal.h>

#include <cstdio>

#include "device/report.h"

namespace wzk {
namespace {

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

int JournalPriority(const UpdateOutcome& outcome) {
  if (outcome.Verified()) return outcome.newVersionReported ? LOG_INFO : LOG_NOTICE;
  return outcome.FlashTouched() ? LOG_ERR : LOG_WARNING;
}

void JournalRunLog::Append(const RunRecord& r) {
  const std::string cause = CauseText(r.ended.cause);
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "0x%08X", static_cast<unsigned>(r.checksumTotal));
  // The return value is not looked at: without a journal the record is the log file's alone.
  sd_journal_send("MESSAGE=%s", FormatRunRecord(r).c_str(),                                //
                  "PRIORITY=%d", JournalPriority(r.ended),                                 //
                  "SYSLOG_IDENTIFIER=%s", m_identifier.c_str(),                            //
                  "WZK_PATH=%s", r.path.c_str(),                                           //
                  "WZK_VERSION_BEFORE=%s", VersionText(r.versionBefore).c_str(),           //
                  "WZK_VERSION_AFTER=%s", VersionText(r.ended.versionAfter).c_str(),       //
                  "WZK_VERSION_CARRIED=%s", VersionText(r.carriedVersion).c_str(),         //
                  "WZK_OUTCOME=%s", OneLine(r.outcome).c_str(),                            //
                  "WZK_STEP=%s", StepName(r.ended.step),                                   //
                  "WZK_VERIFIED=%d", r.ended.Verified() ? 1 : 0,                           //
                  "WZK_BLOCK=%u", r.blockReached,                                          //
                  "WZK_CHECKSUM=%s", checksum,                                             //
                  "WZK_DURATION_MS=%lld", static_cast<long long>(r.duration.count()),      //
                  // Last, so that a run no failed transfer ended ends the list here instead.
                  cause.empty() ? nullptr : "WZK_CAUSE=%s", cause.c_str(),                 //
                  nullptr);
}

}  // namespace wzk
