#include "system/shutdown_block_windows.h"

namespace wzk {

void ShutdownBlock::Hold() {
  m_held = true;
  ShowReason();
}

void ShutdownBlock::Release() {
  WithdrawReason();
  m_held = false;
}

void ShutdownBlock::SetWindow(HWND window) {
  WithdrawReason();  // from the window that goes
  m_window = window;
  if (m_held) ShowReason();
}

void ShutdownBlock::ShowReason() {
  if (m_window && !m_reasonShown) m_reasonShown = m_calls.create(m_window, SHUTDOWN_BLOCK_REASON) != FALSE;
}

void ShutdownBlock::WithdrawReason() {
  if (m_reasonShown) m_calls.destroy(m_window);
  m_reasonShown = false;
}

}  // namespace wzk
