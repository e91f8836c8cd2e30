#include "ui/qt/loop_wake.h"

#include <QAbstractEventDispatcher>
#include <utility>

namespace wzk::ui::qt {
namespace {

// Runs `run` on the UI thread each time its event loop is about to wait,
// and as it passes without waiting (a refresh's processEvents), whichever
// loop that is: the window's own, a message box's or a nested one; until
// `context` goes. Nothing, if the thread has no event dispatcher.
void OnEachPass(QObject& context, const std::function<void()>& run) {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return;
  // Every wait of a loop is announced by aboutToBlock; awake covers the loop
  // passed without a wait on dispatchers that announce that instead.
  QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &context, run);
  QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &context, run);
}

}  // namespace

LoopWake::LoopWake(std::function<void()> woken)
    : m_woken(std::move(woken)), m_dispatcher(QAbstractEventDispatcher::instance()) {
  // A wakeUp() that comes after a wait was announced ends that wait, so the
  // loop comes round to announce the next one: a signal is never left waiting.
  OnEachPass(m_receiver, [this] { RunIfSignalled(); });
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
