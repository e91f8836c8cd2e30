#pragma once
// What a progress bar holds (range, step, position) and how its operations
// change it, as the common progress control does: for the layers whose bar
// does not keep these itself (Qt's has no step and no wrap-around, the page's
// bar and the tests' window have nothing).

#include <algorithm>
#include <map>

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

// A window's bars by control ID, for those layers: the dialog layer's four
// progress operations on the bars' models. Each operation that can move a
// bar gives the bar as it is now for the layer to show, or null when the ID
// is no bar of the window's.
class ProgressBars {
 public:
  void Add(int id) { m_bars[id] = ProgressModel{}; }

  const ProgressModel* SetRange(int id, int low, int high) {
    return Change(id, [&](ProgressModel& bar) { bar.SetRange(low, high); });
  }
  // A new step moves nothing: it is shown by the next StepIt.
  void SetStep(int id, int step) {
    Change(id, [&](ProgressModel& bar) { bar.SetStep(step); });
  }
  const ProgressModel* SetPos(int id, int pos) {
    return Change(id, [&](ProgressModel& bar) { bar.SetPos(pos); });
  }
  const ProgressModel* StepIt(int id) {
    return Change(id, [](ProgressModel& bar) { bar.StepIt(); });
  }

 private:
  template <typename Op>
  const ProgressModel* Change(int id, Op op) {
    auto it = m_bars.find(id);
    if (it == m_bars.end()) return nullptr;
    op(it->second);
    return &it->second;
  }

  std::map<int, ProgressModel> m_bars;
};

}  // namespace wzk::ui
