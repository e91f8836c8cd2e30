#pragma once
// What the update needs from the window it runs in. The main dialog provides
// it; tests provide one that records.

#include <string>

#include "update/update_outcome.h"

namespace wzk {

class UpdateView {
 public:
  virtual ~UpdateView() = default;
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
  virtual void SetProgressRange(int low, int high) = 0;
  virtual void SetProgressStep(int step) = 0;
  virtual void SetProgressPos(int pos) = 0;
  virtual void StepProgress() = 0;
  virtual void SetDeviceVersionText(const std::string& text) = 0;
  // The run has ended: its message box (OutcomeText and OutcomeCaption), modal,
  // one OK button; returns once the user has dismissed it.
  virtual void ShowOutcome(const UpdateOutcome& outcome) = 0;
  // Whether a Shift key (left or right) was down at the click being handled.
  virtual bool ShiftDownAtClick() = 0;
};

}  // namespace wzk
