// wzk6804-update-demo on a Linux desktop: the same windows in front of the
// simulated controller, which is plugged in a moment after start.
//
// Two environment variables exist for the project's own scripts and are
// read by the demo only:
//   WZK_DEMO_UNPLUGGED=1    never plug the controller in (to measure the cost of searching)
//   WZK_DEMO_AUTOCLICK=1    click Update once, a moment after the controller is shown
//                           (for screenshots); prints "identified" once the window shows
//                           it, "clicked" as it clicks and "outcome" once the outcome's
//                           message box is up, on stdout
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "i18n/tr.h"
#include "sim/demo_controller.h"
#include "sim/demo_timings.h"
#include "monitor/device_monitor.h"
#include "sim/sim_bus.h"
#include "ui/qt/desktop_application.h"
#include "ui/qt/qt_dialog_window.h"
#include "ui/qt/qt_platform.h"
#include "ui/qt/qt_translations.h"
#include "ui/update_firmware_app.h"
#include "update/firmware_package.h"

namespace {

bool EnvOn(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string(value) == "1";
}

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// Clicks Update once the main window shows an identified controller.
void AutoClick(wzk::ui::qt::QtDialogWindow& window) {
  if (window.TemplateId() != wzk::ui::ID_MAIN_DIALOG) return;
  auto* poll = new QTimer(window.Widget());
  QObject::connect(poll, &QTimer::timeout, poll, [&window, poll] {
    if (window.ItemText(wzk::ui::ID_DEVICE_FIELD) != wzk::DEVICE_NAME ||
        !window.ItemEnabled(wzk::ui::ID_UPDATE_BUTTON))
      return;
    poll->stop();
    Say("identified");
    QTimer::singleShot(wzk::demo::AUTOCLICK_DELAY, window.Widget(), [&window] {
      // Looks for the outcome's box from inside the run's own loops.
      auto* outcome = new QTimer(window.Widget());
      QObject::connect(outcome, &QTimer::timeout, outcome, [outcome] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        outcome->stop();
        Say("outcome");
      });
      outcome->start(wzk::demo::AUTOCLICK_POLL);
      Say("clicked");
      window.ClickButton(wzk::ui::ID_UPDATE_BUTTON);
    });
  });
  poll->start(wzk::demo::AUTOCLICK_POLL);
}

}  // namespace

int main(int argc, char** argv) {
  wzk::ChooseLanguage();  // the owner's language, before any text is made
  // The demo has no desktop entry of its own: it keeps its executable's
  // name as its application id rather than borrow the updater's.
  wzk::ui::qt::PrepareDesktopApplication(nullptr);
  QApplication application(argc, argv);
  wzk::ui::qt::QtTranslations qtTexts(wzk::ChosenLanguage());  // Qt's own texts (a field's menu) in the same language
  wzk::demo::DemoController controller;
  wzk::sim::SimBus empty(wzk::sim::SearchForm::OneListing);  // searched as the Linux bus searches
  wzk::HidBus& bus = EnvOn("WZK_DEMO_UNPLUGGED") ? static_cast<wzk::HidBus&>(empty) : controller.Bus();
  wzk::ui::qt::QtPlatform platform(EnvOn("WZK_DEMO_AUTOCLICK") ? wzk::ui::qt::QtPlatform::WindowHook(AutoClick)
                                                               : wzk::ui::qt::QtPlatform::WindowHook());
  wzk::ui::CUpdateFirmwareApp app(platform, bus, wzk::CarriedFirmware());
  app.SetNotice(wzk::demo::DEMO_NOTICE);
  app.InitInstance();
  return 0;
}
