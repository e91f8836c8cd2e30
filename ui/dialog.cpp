/*
 * Runs a dialog modally and turns button clicks into virtual OnOK and OnCancel calls.
 */
#include "ui/dialog_layer.h"

namespace wzk::ui {

int Dialog::DoModal() {
  m_window = m_platform.CreateDialogWindow(m_template, m_parent ? m_parent->m_window.get() : nullptr);
  const int result = m_window->RunModal(*this);
  // From here until the next DoModal, Window() and EndDialog() must not be called.
  m_window.reset();
  return result;
}

void Dialog::OnCommand(int controlId) {
  if (controlId == ID_OK_BUTTON) OnOK();
  if (controlId == ID_CANCEL) OnCancel();
}

}  // namespace wzk::ui
