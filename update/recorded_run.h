#pragma once
// Puts one run into the log on its way to the user. It stands between the
// update and the front end's view and guard: the update holds it as its guard
// and shows its outcome through it, and it writes the record before it lets the
// front end's guard go, so that a signal held during the run cannot end the
// process before the run is on record.

#include <chrono>
#include <string>

#include "update/run_guard.h"
#include "update/run_log.h"
#include "update/run_update.h"
#include "update/update_view.h"

namespace wzk {

class RecordedRun : public UpdateView, public RunGuard {
 public:
  // `guard` may be null.
  RecordedRun(UpdateView& view, RunGuard* guard, RunLog& log, std::string program, std::string path);
  ~RecordedRun() override;
  RecordedRun(const RecordedRun&) = delete;
  RecordedRun& operator=(const RecordedRun&) = delete;

  // RunGuard: the front end's guard is held from here until the record is written.
  void Hold() override;
  void Release() override {}

  // UpdateView: forwarded; the outcome is recorded first.
  void BeginWaitCursor() override { m_view.BeginWaitCursor(); }
  void EndWaitCursor() override { m_view.EndWaitCursor(); }
  void SetProgressRange(int low, int high) override { m_view.SetProgressRange(low, high); }
  void SetProgressStep(int step) override { m_view.SetProgressStep(step); }
  void SetProgressPos(int pos) override { m_view.SetProgressPos(pos); }
  void StepProgress() override { m_view.StepProgress(); }
  void SetDeviceVersionText(const std::string& text) override { m_view.SetDeviceVersionText(text); }
  void ShowOutcome(const UpdateOutcome& outcome) override;
  bool ShiftDownAtClick() override { return m_view.ShiftDownAtClick(); }

  bool Recorded() const { return m_recorded; }

 private:
  void LetGo();

  UpdateView& m_view;
  RunGuard* m_guard;
  RunLog& m_log;
  RunRecord m_record;
  std::chrono::steady_clock::time_point m_start{};
  bool m_holding = false;
  bool m_recorded = false;
};

}  // namespace wzk
