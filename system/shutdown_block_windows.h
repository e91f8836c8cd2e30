#pragma once
// Windows: no log-off, restart or shutdown while a run writes the controller.
// The main window answers WM_QUERYENDSESSION with FALSE during a run, and the
// reason stands on it, where Windows shows it to a user who is ending the
// session. Outside a run nothing changes.

#include <windows.h>

#include "ui/win32/end_session_gate.h"
#include "i18n/tr.h"
#include "update/run_guard.h"

namespace wzk {

inline constexpr const char* SHUTDOWN_BLOCK_REASON_TEXT = N_("Updating the controller's firmware");

class ShutdownBlock : public RunGuard, public ui::win32::EndSessionGate {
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
  void SetWindow(HWND window) override;
  bool MayEndSession() override { return !m_held; }

 private:
  void ShowReason();
  void WithdrawReason();

  Calls m_calls;
  HWND m_window = nullptr;
  bool m_held = false;
  bool m_reasonShown = false;
};

}  // namespace wzk
