#pragma once
// The dialog layer on Win32: modal dialogs built at run time from the shared
// templates, with the common controls of the system.

#include <windows.h>

#include <memory>

#include "ui/dialog_layer.h"
#include "ui/win32/end_session_gate.h"

namespace wzk::ui::win32 {

class Win32Platform : public Platform {
 public:
  // `instance` is the module whose resources hold the icons: the executable.
  // `endSession`, if given, answers for the main window (the one without an
  // owner) when Windows asks whether the session may end.
  explicit Win32Platform(HINSTANCE instance = GetModuleHandleA(nullptr), EndSessionGate* endSession = nullptr);

  std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialog, DialogWindow* owner) override;

 private:
  HINSTANCE m_instance;
  EndSessionGate* m_endSession;
};

}  // namespace wzk::ui::win32
