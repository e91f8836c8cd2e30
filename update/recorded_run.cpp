#include "update/recorded_run.h"

#include "device/identification.h"

namespace wzk {

RecordedRun::RecordedRun(UpdateView& view, RunGuard* guard, RunLog& log, std::string program,
                         std::string path, const UpdateRun& run)
    : m_view(view), m_guard(guard), m_log(log), m_run(run) {
  m_record.program = std::move(program);
  m_record.path = std::move(path);
  m_record.carriedVersion = FILE_VERSION;
}

RecordedRun::~RecordedRun() { LetGo(); }

void RecordedRun::Hold() {
  m_start = std::chrono::steady_clock::now();
  m_record.started = std::time(nullptr);
  m_record.versionBefore = g_deviceVersion;  // what identification found, if the run reads nothing
  if (m_guard && !m_holding) m_guard->Hold();
  m_holding = true;
}

void RecordedRun::SetProgressRange(int low, int high) {
  // The update sets the range right after its first version read.
  m_record.versionBefore = g_deviceVersion;
  m_view.SetProgressRange(low, high);
}

void RecordedRun::ShowMessage(const std::string& text, const std::string& caption) {
  if (!m_recorded) {
    m_record.outcome = text;
    m_record.blockReached = m_run.blockIndex;
    // Before the blocks the total still holds the previous run's sum.
    const bool beforeBlocks = text == MSG_VERSION_READ_ERROR || text == MSG_VERSION_TOO_HIGH;
    m_record.checksumTotal = beforeBlocks ? 0 : g_checksumTotal;
    m_record.duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - m_start);
    m_log.Append(m_record);
    m_recorded = true;
  }
  LetGo();
  m_view.ShowMessage(text, caption);
}

void RecordedRun::LetGo() {
  if (m_holding && m_guard) m_guard->Release();
  m_holding = false;
}

}  // namespace wzk
