#pragma once
// What the update needs from the window it runs in. The main dialog provides
// it; tests provide one that records.

#include <string>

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
  // Modal, one OK button; returns once the user has dismissed it.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // Whether a Shift key (left or right) was down at the click being handled.
  virtual bool ShiftDownAtClick() = 0;
};

}  // namespace wzk
