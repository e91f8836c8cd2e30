#pragma once
// What a progress bar holds (range, step, position) and how its operations
// change it, as the common progress control does: for the layers whose bar
// does not keep these itself (Qt's has no step and no wrap-around, the page's
// bar and the tests' window have nothing).

#include <algorithm>

namespace wzk::ui {

struct ProgressModel {
  // What a progress bar starts with until it is told otherwise.
  int low = 0;
  int high = 100;
  int step = 10;
  int pos = 0;

  // A range given upside down holds `low` alone.
  int Top() const { return std::max(low, high); }

  void SetRange(int newLow, int newHigh) {
    low = newLow;
    high = newHigh;
    pos = Clamped(pos);
  }
  void SetStep(int newStep) { step = newStep; }
  void SetPos(int newPos) { pos = Clamped(newPos); }
  // One step on; past the top it starts again from the bottom, by what it went over.
  void StepIt() {
    int next = pos + step;
    if (next > Top()) next = low + (next - Top());
    pos = Clamped(next);
  }

 private:
  int Clamped(int value) const { return std::clamp(value, low, Top()); }
};

}  // namespace wzk::ui
