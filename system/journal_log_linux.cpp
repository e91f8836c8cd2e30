#include "system/journal_log_linux.h"

#define SD_JOURNAL_SUPPRESS_LOCATION  // the record's own fields, not where in this file it was sent
#include <syslog.h>
#include <systemd/sd-journal.h>

#include <sys/uio.h>

#include <cstdio>
#include <string>
#include <vector>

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
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "0x%08X", static_cast<unsigned>(r.checksumTotal));
  std::vector<std::string> fields = {
      "MESSAGE=" + FormatRunRecord(r),
      "PRIORITY=" + std::to_string(JournalPriority(r.ended)),
      "SYSLOG_IDENTIFIER=" + m_identifier,
      "WZK_PATH=" + r.path,
      "WZK_VERSION_BEFORE=" + VersionText(r.versionBefore),
      "WZK_VERSION_CARRIED=" + VersionText(r.carriedVersion),
      "WZK_OUTCOME=" + OneLine(r.outcome),
      std::string("WZK_STEP=") + StepName(r.ended.step),
      std::string("WZK_VERIFIED=") + (r.ended.Verified() ? "1" : "0"),
      "WZK_BLOCK=" + std::to_string(r.blockReached),
      std::string("WZK_CHECKSUM=") + checksum,
      "WZK_DURATION_MS=" + std::to_string(static_cast<long long>(r.duration.count())),
  };
  // Only a version the controller reported after the run: where the final
  // request went unanswered the field is left out, as the JSON outcome's is
  // null, so that no script takes the version from before for the new one.
  if (r.ended.newVersionReported) fields.push_back("WZK_VERSION_AFTER=" + VersionText(r.ended.versionAfter));
  // Only after a run that a failed transfer ended.
  if (const std::string cause = CauseText(r.ended.cause); !cause.empty()) fields.push_back("WZK_CAUSE=" + cause);
  std::vector<iovec> parts;
  parts.reserve(fields.size());
  for (auto& field : fields) parts.push_back({field.data(), field.size()});
  // The return value is not looked at: without a journal the record is the log file's alone.
  sd_journal_sendv(parts.data(), static_cast<int>(parts.size()));
}

}  // namespace wzk
