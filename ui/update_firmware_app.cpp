/*
 * Builds the main dialog, hands it the notice before it opens, and destroys it before returning.
 */
#include "ui/update_firmware_app.h"

#include <memory>

namespace wzk::ui {

bool CUpdateFirmwareApp::InitInstance() {
  auto dialog = std::make_unique<CUpdateFirmwareDlg>(m_platform, m_bus, m_package, m_timings, m_runGuard, m_runLog);
  dialog->SetNotice(m_notice);
  dialog->DoModal();
  dialog.reset();
  return false;
}

}  // namespace wzk::ui
