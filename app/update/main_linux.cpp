// wzk6804-update on a Linux desktop: the controller through hidraw, the
// windows on Qt.
#include <QApplication>

#include <iostream>

#include "i18n/tr.h"
#include "app/access_hint_linux.h"
#include "device/hid_bus_hidapi.h"
#include "system/sleep_inhibitor_linux.h"
#include "system/journal_log_linux.h"
#include "system/run_log_location.h"
#include "system/signal_hold_linux.h"
#include "ui/qt/desktop_application.h"
#include "ui/qt/qt_platform.h"
#include "ui/qt/qt_translations.h"
#include "ui/update_firmware_app.h"
#include "update/carried_image.h"
#include "update/firmware_package.h"
#include "update/run_guard.h"

int main(int argc, char** argv) {
  wzk::ChooseLanguage();  // the owner's language, before any text is made
  // First, before Qt starts any thread: every later thread inherits the blocked signals.
  wzk::SignalHold heldSignals;
  wzk::RunGuards guards{&heldSignals};
  wzk::FileRunLog runFile(wzk::DefaultRunLogPath(),
                       [](const std::string& why) { std::cerr << "wzk6804-update: " << why << '\n'; });
  wzk::JournalRunLog journal("wzk6804-update");
  wzk::RunLogs runLog;
  runLog.Add(runFile);
  runLog.Add(journal);

  wzk::ui::qt::PrepareDesktopApplication(wzk::ui::qt::DESKTOP_ENTRY);  // the dock shows the menu entry's icon and name
  QApplication application(argc, argv);
  wzk::ui::qt::QtTranslations qtTexts(wzk::ChosenLanguage());  // Qt's own texts (a field's menu) in the same language
  wzk::HidapiHidBus bus;
  wzk::ui::qt::QtPlatform platform(wzk::AccessHintHook(bus));  // advice when the controller refuses this user
  // No sleep, suspend or shutdown while a run writes the controller.
  wzk::LogindSleepInhibitor noSleep("wzk6804-update");
  guards.Add(noSleep);
  wzk::ui::CUpdateFirmwareApp app(platform, bus, wzk::CarriedFirmware(), {}, &guards, &runLog);
  app.SetNotice(wzk::CarriedFirmwareNotice());  // says so if this build carries the stand-in
  app.InitInstance();
  return 0;
}
