#pragma once
// What the update needs from the window it runs in. The main dialog provides
// it; tests provide one that records.

#include <string>

#include "update/update_outcome.h"

namespace wzk {

// How far a run has come: steps done of steps in all. Each front end draws it
// its own way (a bar, a line of text).
struct UpdateProgress {
  int done = 0;
  int total = 0;
};

class UpdateView {
 public:
  virtual ~UpdateView() = default;
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
  // Once the controller's version is read (0 of PROGRESS_STEPS), then after
  // each step: one a verified block, the last the new version read back.
  virtual void ShowProgress(const UpdateProgress& progress) = 0;
  virtual void SetDeviceVersionText(const std::string& text) = 0;
  // The run has ended: its message box (OutcomeText and OutcomeCaption), modal,
  // one OK button; returns once the user has dismissed it.
  virtual void ShowOutcome(const UpdateOutcome& outcome) = 0;
  // Whether a Shift key (left or right) was down at the click being handled.
  virtual bool ShiftDownAtClick() = 0;
};

}  // namespace wzk
