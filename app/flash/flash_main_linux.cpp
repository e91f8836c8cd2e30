// wzk6804-flash on Linux: the update from a terminal.
#include <iostream>

#include "i18n/tr.h"
#include "app/flash/flash_context.h"
#include "cli/flash_command.h"
#include "system/journal_log_linux.h"
#include "system/signal_hold_linux.h"
#include "system/sleep_inhibitor_linux.h"

int main(int argc, char** argv) {
  wzk::ChooseLanguage();  // the owner's language, before any text is made
  wzk::cli::StopFlag benchStop;  // outlives the handler below
  // First, before any thread exists: every later thread inherits the blocked signals.
  wzk::SignalHold heldSignals;
  // No sleep, suspend or shutdown while a run writes the controller.
  wzk::LogindSleepInhibitor noSleep("wzk6804-flash");
  wzk::RunGuards guards{&heldSignals, &noSleep};

  wzk::JournalRunLog journal("wzk6804-flash");

  wzk::cli::FlashContext context = wzk::FlashProgramContext(guards, benchStop);
  context.systemLog = &journal;
  context.stopOnSignal = [&heldSignals, &benchStop] {
    heldSignals.OnSignal([&benchStop](int) { benchStop.Request(); });
  };
  const int code = wzk::cli::RunFlash({argv + 1, argv + argc}, context);
  std::cout.flush();
  return code;
}
