#pragma once
// What the system around the program must hold back while a run writes the
// controller: sleep, log-off and shutdown, and the signals or console events
// that would end the process. A controller left half written does not start
// again, so a run is never cut short from outside if the platform can help it.
// Each platform provides guards; the update brackets its writing with them.

#include <initializer_list>
#include <vector>

namespace wzk {

class RunGuard {
 public:
  virtual ~RunGuard() = default;
  // The run is about to write the controller. Never fails the run: where the
  // platform refuses, the run goes on as it would without the guard.
  virtual void Hold() = 0;
  // The run's writing is over, before its outcome is shown; whatever was held
  // back may happen now.
  virtual void Release() = 0;
};

// Several guards as one: held in order, released in reverse order.
class RunGuards : public RunGuard {
 public:
  RunGuards() = default;
  RunGuards(std::initializer_list<RunGuard*> guards) : m_guards(guards) {}
  void Add(RunGuard& guard) { m_guards.push_back(&guard); }
  void Hold() override {
    for (RunGuard* guard : m_guards) guard->Hold();
  }
  void Release() override {
    for (auto it = m_guards.rbegin(); it != m_guards.rend(); ++it) (*it)->Release();
  }

 private:
  std::vector<RunGuard*> m_guards;
};

}  // namespace wzk
