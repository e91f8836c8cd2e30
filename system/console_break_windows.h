#pragma once
// Holds the console's Ctrl-C, Ctrl-Break and close events while a run writes
// the controller. Windows calls the console's control handlers on a thread of
// its own; by default they end the process at once. During a run this one
// answers Ctrl-C and Ctrl-Break itself and keeps them for Release(); a close,
// log-off or shutdown event is answered only once the run is over (Windows
// ends the process when the handler returns, or after its own time limit).

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "update/run_guard.h"

namespace wzk {

class ConsoleBreakHold : public RunGuard {
 public:
  ConsoleBreakHold();  // registers the handler; one object per process
  ~ConsoleBreakHold() override;
  ConsoleBreakHold(const ConsoleBreakHold&) = delete;
  ConsoleBreakHold& operator=(const ConsoleBreakHold&) = delete;

  void Hold() override;
  // A Ctrl-C or Ctrl-Break kept during the run takes effect here: the process
  // ends as the default handler ends it, unless a handler was given.
  void Release() override;

  // From now on Ctrl-C and Ctrl-Break outside a run, or kept until a run's
  // end, call `handler` instead of ending the process.
  void OnBreak(std::function<void(DWORD)> handler);

  // What the registered handler does with `event`: TRUE when it was dealt
  // with here, FALSE to let the default handler end the process.
  BOOL HandleEvent(DWORD event);

 private:
  static BOOL WINAPI Handler(DWORD event);

  std::mutex m_mutex;
  std::condition_variable m_released;
  bool m_held = false;
  DWORD m_pending = 0;
  bool m_havePending = false;
  std::function<void(DWORD)> m_handler;
};

}  // namespace wzk
