#pragma once
// Each run's record in the systemd journal as well, with fields a bench's
// history can be searched by (journalctl -t wzk6804-flash WZK_OUTCOME=...),
// and collected from many machines by the journal's own shipping. Where there
// is no journal (no socket to send to) a record is dropped without a word:
// the log file still has it.

#include <string>

#include "update/run_log.h"

namespace wzk {

class JournalRunLog : public RunLog {
 public:
  // `identifier`: SYSLOG_IDENTIFIER, the name journalctl -t finds the runs by.
  explicit JournalRunLog(std::string identifier) : m_identifier(std::move(identifier)) {}
  void Append(const RunRecord& record) override;

 private:
  const std::string m_identifier;
};

// The journal's priority for how a run ended: a verified one is information
// (a notice when its new version went unreported), one that wrote nothing a
// warning, one that left the firmware incomplete an error.
int JournalPriority(const UpdateOutcome& outcome);

}  // namespace wzk
