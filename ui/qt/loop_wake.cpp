#include "ui/qt/loop_wake.h"

#include <QAbstractEventDispatcher>
#include <utility>

namespace wzk::ui::qt {

LoopWake::LoopWake(std::function<void()> woken)
    : m_woken(std::move(woken)), m_dispatcher(QAbstractEventDispatcher::instance()) {
  if (!m_dispatcher) return;
  // Every wait of the loop, the window's own, a message box's or a nested
  // one, is announced by aboutToBlock, and a wakeUp() that comes after it
  // ends the wait, so the loop comes round to announce the next one: a signal
  // is never left waiting. awake covers the loop passed without a wait (a
  // refresh's processEvents) on dispatchers that announce that instead.
  QObject::connect(m_dispatcher, &QAbstractEventDispatcher::aboutToBlock, &m_receiver,
                   [this] { RunIfSignalled(); });
  QObject::connect(m_dispatcher, &QAbstractEventDispatcher::awake, &m_receiver,
                   [this] { RunIfSignalled(); });
}

bool LoopWake::Signal() {
  if (!m_dispatcher) return false;
  m_signalled.store(true, std::memory_order_release);
  m_dispatcher->wakeUp();
  return true;
}

void LoopWake::RunIfSignalled() {
  // Cleared before the callback: a signal that comes during it wakes the loop again.
  if (m_signalled.exchange(false, std::memory_order_acq_rel)) m_woken();
}

}  // namespace wzk::ui::qt
