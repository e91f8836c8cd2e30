// wzk6804-flash on Linux: the update from a terminal.
#include <iostream>

#include "app/flash_sources.h"
#include "cli/flash_command.h"
#include "system/run_log_location.h"
#include "system/signal_hold_linux.h"
#include "system/sleep_inhibitor_linux.h"
#include "update/carried_image.h"
#include "update/firmware_package.h"

int main(int argc, char** argv) {
  wzk::cli::StopFlag benchStop;  // outlives the handler below
  // First, before any thread exists: every later thread inherits the blocked signals.
  wzk::SignalHold heldSignals;
  // No sleep, suspend or shutdown while a run writes the controller.
  wzk::LogindSleepInhibitor noSleep("wzk6804-flash");
  wzk::RunGuards guards{&heldSignals, &noSleep};

  wzk::cli::FlashContext context;
  context.hardwareBus = wzk::FlashHardwareBus();
  context.demoBus = wzk::FlashDemoBus();
  context.package = &wzk::CarriedFirmware();
  context.carriesStandIn = context.hardwareBus != nullptr && wzk::CarriedFirmwareIsStandIn();
  context.standInNotice = wzk::STANDIN_NOTICE;
  context.programVersion = WZK_PROGRAM_VERSION;
  context.out = &std::cout;
  context.err = &std::cerr;
  context.outIsTerminal = wzk::StdoutIsTerminal();
  context.runGuard = &guards;
  context.stop = &benchStop;
  context.stopOnSignal = [&heldSignals, &benchStop] {
    heldSignals.OnSignal([&benchStop](int) { benchStop.Request(); });
  };
  context.notFoundAdvice = &wzk::FlashNotFoundAdvice;
  context.defaultLogPath = wzk::DefaultRunLogPath();
  const int code = wzk::cli::RunFlash({argv + 1, argv + argc}, context);
  std::cout.flush();
  return code;
}
