#pragma once
// What the main window asks when Windows wants to end the session (log-off,
// restart, shutdown): whoever holds the gate may say no for a while, and show
// the reason on the window. The window only forwards; it keeps no state.

#include <windows.h>

namespace wzk::ui::win32 {

class EndSessionGate {
 public:
  virtual ~EndSessionGate() = default;
  // The main window exists now (a handle), or is going away (nullptr).
  virtual void SetWindow(HWND window) = 0;
  // The answer to WM_QUERYENDSESSION.
  virtual bool MayEndSession() = 0;
};

}  // namespace wzk::ui::win32
