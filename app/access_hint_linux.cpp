#include "app/access_hint_linux.h"

#include <QObject>
#include <QWidget>

#include "ui/qt/qt_dialog_window.h"

namespace wzk {

std::function<void(ui::qt::QtDialogWindow&)> AccessHintHook(HidapiHidBus& bus) {
  return [&bus](ui::qt::QtDialogWindow& window) {
    if (window.TemplateId() != ui::ID_MAIN_DIALOG) return;
    // On the searching thread: the monitor's, or the UI thread's own search
    // at a click of Update. Posting never waits for the UI thread.
    bus.TellSearchEnded([&window](const HidapiSearch& ended) {
      window.Post([&window, ended] { window.SetNotice(AccessHint(ended, window.ItemText(ui::ID_DEVICE_FIELD))); });
    });
    // The window's widget goes with the window: from then on nobody is told.
    QObject::connect(window.Widget(), &QObject::destroyed, [&bus] { bus.TellSearchEnded({}); });
  };
}

}  // namespace wzk
