// wzk6804-flash on Linux: the update from a terminal.
#include <iostream>

#include "app/flash_sources.h"
#include "cli/flash_command.h"
#include "system/run_log_location.h"
#include "system/signal_hold_linux.h"
#include "update/firmware_package.h"

int main(int argc, char** argv) {
  wzk::cli::StopFlag benchStop;  // outlives the handler below
  // First, before any thread exists: every later thread inherits the blocked signals.
  wzk::SignalHold heldSignals;
  wzk::RunGuards guards{&heldSignals};

  wzk::cli::FlashContext context;
  context.hardwareBus = wzk::FlashHardwareBus();
  context.demoBus = wzk::FlashDemoBus();
  context.package = &wzk::CarriedFirmware();
  context.carriesStandIn = WZK_FLASH_STANDIN_FOR_HARDWARE;
  context.standInNotice = "this test build carries a stand-in image that would break a real controller";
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
