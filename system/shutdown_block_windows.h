#pragma once
// Windows: no log-off, restart or shutdown while a run writes the controller.
// The main window answers WM_QUERYENDSESSION with FALSE during a run, and the
// reason stands on it, where Windows shows it to a user who is ending the
// session. Outside a run nothing changes. The window reaches it through its
// end-session gate (app/update/shutdown_gate_windows.h).

#include <windows.h>

#include "i18n/tr.h"
#include "update/run_guard.h"

namespace wzk {

inline constexpr const char* SHUTDOWN_BLOCK_REASON_TEXT = N_("Updating the controller's firmware");

class ShutdownBlock : public RunGuard {
 public:
  // The system's calls unless a test watches them.
  struct Calls {
    BOOL(WINAPI* create)(HWND, LPCWSTR);
    BOOL(WINAPI* destroy)(HWND);
  };
  ShutdownBlock() : ShutdownBlock(Calls{ShutdownBlockReasonCreate, ShutdownBlockReasonDestroy}) {}
  explicit ShutdownBlock(Calls calls) : m_calls(calls) {}

  // All on the UI thread, where the window and the run live.
  void Hold() override;
  void Release() override;
  // The main window exists now (a handle), or is going away (nullptr).
  void SetWindow(HWND window);
  // The answer to WM_QUERYENDSESSION.
  bool MayEndSession() const { return !m_held; }

 private:
  void ShowReason();
  void WithdrawReason();

  Calls m_calls;
  HWND m_window = nullptr;
  bool m_held = false;
  bool m_reasonShown = false;
};

}  // namespace wzk
