#pragma once
// Windows: no sleep while a run writes the controller. The thread that runs
// the update tells the power manager that the system is required until the
// run is over; the display may still turn off.

#include <windows.h>

#include "update/run_guard.h"

namespace wzk {

class ExecutionStateGuard : public RunGuard {
 public:
  using SetState = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE);
  // `setState` is the system's call unless a test watches it.
  explicit ExecutionStateGuard(SetState setState = SetThreadExecutionState) : m_setState(setState) {}

  // Both on the thread that runs the update: the state belongs to the thread.
  void Hold() override { m_setState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED); }
  void Release() override { m_setState(ES_CONTINUOUS); }

 private:
  SetState m_setState;
};

}  // namespace wzk
