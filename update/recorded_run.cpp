/*
 * Builds one log record in stages: the constructor fills in what is known beforehand, Hold stamps
 * the start, and the first ShowOutcome adds the result and appends it. Later outcomes are still
 * shown, but not logged.
 */
#include "update/recorded_run.h"

#include "update/firmware_package.h"

namespace wzk {

RecordedRun::RecordedRun(UpdateView& view, RunGuard* guard, RunLog& log, std::string program,
                         std::string path)
    : m_view(view), m_guard(guard), m_log(log) {
  m_record.program = std::move(program);
  m_record.path = std::move(path);
  m_record.carriedVersion = FILE_VERSION;
}

RecordedRun::~RecordedRun() { LetGo(); }

void RecordedRun::Hold() {
  m_start = std::chrono::steady_clock::now();
  m_record.started = std::time(nullptr);
  if (m_guard && !m_holding) m_guard->Hold();
  m_holding = true;
}

void RecordedRun::ShowOutcome(const UpdateOutcome& outcome) {
  if (!m_recorded) {
    m_record.versionBefore = outcome.versionBefore;
    m_record.outcome = OutcomeText(outcome);
    m_record.blockReached = outcome.blockReached;
    m_record.checksumTotal = outcome.checksumTotal;
    m_record.duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - m_start);
    m_log.Append(m_record);
    m_recorded = true;
  }
  LetGo();
  m_view.ShowOutcome(outcome);
}

// May run twice: clearing m_holding leaves the destructor nothing to release after ShowOutcome,
// yet lets it free the guard when no outcome came.
void RecordedRun::LetGo() {
  if (m_holding && m_guard) m_guard->Release();
  m_holding = false;
}

}  // namespace wzk
