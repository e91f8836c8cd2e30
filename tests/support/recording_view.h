#pragma once
// An UpdateView that remembers what the update did to the window.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "update/run_guard.h"
#include "update/update_view.h"

namespace wzk::testing {

class RecordingView : public UpdateView {
 public:
  struct Message { std::string text, caption; };

  bool shift = false;
  int low = 0, high = 100, step = 10, pos = 0;
  int cursorDepth = 0;
  std::string deviceVersionText;
  std::vector<Message> messages;         // as the message box shows each outcome
  std::vector<UpdateOutcome> outcomes;
  std::vector<std::string> calls;  // in order: "cursor+", "range", "step", "pos", "stepit", "version", "message"

  void BeginWaitCursor() override { ++cursorDepth; calls.push_back("cursor+"); }
  void EndWaitCursor() override { --cursorDepth; calls.push_back("cursor-"); }
  void SetProgressRange(int l, int h) override { low = l; high = h; calls.push_back("range"); }
  void SetProgressStep(int s) override { step = s; calls.push_back("step"); }
  void SetProgressPos(int p) override { pos = p; calls.push_back("pos"); }
  void StepProgress() override {  // as the common progress bar does: wraps past the top
    pos += step;
    if (pos > high) pos = low + (pos - high);
    calls.push_back("stepit");
  }
  void SetDeviceVersionText(const std::string& text) override { deviceVersionText = text; calls.push_back("version"); }
  void ShowOutcome(const UpdateOutcome& outcome) override {
    outcomes.push_back(outcome);
    messages.push_back({OutcomeText(outcome), OutcomeCaption(outcome)});
    calls.push_back("message");
  }
  bool ShiftDownAtClick() override { return shift; }
};

// A RunGuard that writes "hold" and "release" into a view's call log, so that
// a test sees where they fall among the window's changes.
class RecordingGuard : public RunGuard {
 public:
  explicit RecordingGuard(RecordingView& view) : m_view(view) {}
  int held = 0;
  void Hold() override { ++held; m_view.calls.push_back("hold"); }
  void Release() override { --held; m_view.calls.push_back("release"); }

 private:
  RecordingView& m_view;
};

}  // namespace wzk::testing
