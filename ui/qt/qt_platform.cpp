#include "ui/qt/qt_platform.h"

#include "ui/qt/qt_dialog_window.h"

namespace wzk::ui::qt {

std::unique_ptr<DialogWindow> QtPlatform::CreateDialogWindow(const DialogTemplate& dialog, DialogWindow* owner) {
  // Every window of this platform is one of ours, so the owner is too.
  auto window = std::make_unique<QtDialogWindow>(dialog, static_cast<QtDialogWindow*>(owner));
  if (m_hook) m_hook(*window);
  return window;
}

}  // namespace wzk::ui::qt
