/*
 * Keeps console events from ending the process during a run. Windows calls Handler on its own
 * thread, which passes the event to the one registered object; Hold and Release switch its answer
 * under m_mutex.
 */
#include "system/console_break_windows.h"

#include <atomic>

namespace wzk {
namespace {

std::atomic<ConsoleBreakHold*> g_consoleBreakHold{nullptr};

bool IsBreak(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

}  // namespace

ConsoleBreakHold::ConsoleBreakHold() {
  // Set before registering, because an event may arrive on another thread as soon as the handler
  // is installed.
  g_consoleBreakHold = this;
  SetConsoleCtrlHandler(&ConsoleBreakHold::Handler, TRUE);
}

ConsoleBreakHold::~ConsoleBreakHold() {
  SetConsoleCtrlHandler(&ConsoleBreakHold::Handler, FALSE);
  g_consoleBreakHold = nullptr;
}

BOOL WINAPI ConsoleBreakHold::Handler(DWORD event) {
  ConsoleBreakHold* self = g_consoleBreakHold;
  return self ? self->HandleEvent(event) : FALSE;
}

BOOL ConsoleBreakHold::HandleEvent(DWORD event) {
  std::function<void(DWORD)> handler;
  {
    std::unique_lock lock(m_mutex);
    if (m_held) {
      if (IsBreak(event)) {
        // The first break is the one Release acts on; later ones are swallowed.
        if (!m_havePending) {
          m_pending = event;
          m_havePending = true;
        }
        return TRUE;
      }
      // Close, log-off or shutdown: returning ends the process, so not before
      // the run is over.
      m_released.wait(lock, [this] { return !m_held; });
      return FALSE;
    }
    if (!IsBreak(event) || !m_handler) return FALSE;
    // Copied so that it runs with the mutex free: a handler that calls OnBreak or Hold would
    // otherwise deadlock.
    handler = m_handler;
  }
  handler(event);
  return TRUE;
}

void ConsoleBreakHold::Hold() {
  std::lock_guard lock(m_mutex);
  m_held = true;
}

void ConsoleBreakHold::Release() {
  DWORD event = 0;
  bool pending = false;
  std::function<void(DWORD)> handler;
  {
    std::lock_guard lock(m_mutex);
    m_held = false;
    pending = m_havePending;
    event = m_pending;
    // Forgotten here, so the next run's Release does not act on it again.
    m_havePending = false;
    handler = m_handler;
  }
  m_released.notify_all();
  if (!pending) return;
  if (handler)
    handler(event);
  else
    ExitProcess(CONTROL_C_EXIT);  // the exit code the default handler leaves after Ctrl-C
}

void ConsoleBreakHold::OnBreak(std::function<void(DWORD)> handler) {
  std::lock_guard lock(m_mutex);
  m_handler = std::move(handler);
}

}  // namespace wzk
