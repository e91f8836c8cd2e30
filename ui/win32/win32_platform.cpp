#include "ui/win32/win32_platform.h"

#include <commctrl.h>

#include "ui/win32/win32_dialog_window.h"

namespace wzk::ui::win32 {

Win32Platform::Win32Platform(HINSTANCE instance, EndSessionGate* endSession)
    : m_instance(instance), m_endSession(endSession) {
  // The progress bar's window class exists only once the common controls are initialised.
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
}

std::unique_ptr<DialogWindow> Win32Platform::CreateDialogWindow(const DialogTemplate& dialog, DialogWindow* owner) {
  // Every window this layer makes is one of its own.
  const auto* ownerWindow = dynamic_cast<const Win32DialogWindow*>(owner);
  if (ownerWindow) return std::make_unique<Win32DialogWindow>(m_instance, dialog, ownerWindow->Handle());
  return std::make_unique<Win32DialogWindow>(m_instance, dialog, nullptr, m_endSession);
}

}  // namespace wzk::ui::win32
