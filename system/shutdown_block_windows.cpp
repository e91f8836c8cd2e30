#include "system/shutdown_block_windows.h"

#include <string>

#include "i18n/tr.h"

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
  if (!m_window || m_reasonShown) return;
  // Shown by the system in the owner's language, as the window's texts are.
  const char* reason = Tr(SHUTDOWN_BLOCK_REASON_TEXT);
  const int length = MultiByteToWideChar(CP_UTF8, 0, reason, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, reason, -1, wide.data(), length);
  m_reasonShown = m_calls.create(m_window, wide.c_str()) != FALSE;
}

void ShutdownBlock::WithdrawReason() {
  if (m_reasonShown) m_calls.destroy(m_window);
  m_reasonShown = false;
}

}  // namespace wzk
