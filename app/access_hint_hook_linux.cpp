/*
 * A repeating timer in each main window hands the bus's newest failure record and the Device
 * field's text to the shared hint, and shows the advice that comes back.
 */
#include "app/access_hint_hook_linux.h"

#include <QTimer>
#include <QWidget>

#include "ui/qt/qt_dialog_window.h"

namespace wzk {

ui::qt::QtPlatform::WindowHook AccessHintHook(DenialWatchBus& bus, AccessHint& hint,
                                              std::chrono::milliseconds poll) {
  return [&bus, &hint, poll](ui::qt::QtDialogWindow& window) {
    if (window.TemplateId() != ui::ID_MAIN_DIALOG) return;
    auto* timer = new QTimer(window.Widget());  // goes with the window's widget
    // The timer is also the connection's context, so the lambda cannot run on a dead window once
    // the timer is deleted.
    QObject::connect(timer, &QTimer::timeout, timer, [&window, &bus, &hint] {
      window.SetNotice(hint.Update(bus.Failed(), window.ItemText(ui::ID_DEVICE_FIELD)));
    });
    timer->start(poll);
  };
}

}  // namespace wzk
