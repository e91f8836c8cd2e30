// wzk6804-flash.exe: the update from a Windows console.
#include <windows.h>

#include <iostream>

#include "app/flash_sources.h"
#include "cli/flash_command.h"
#include "system/console_break_windows.h"
#include "system/execution_state_windows.h"
#include "system/run_log_location.h"
#include "update/carried_image.h"
#include "update/firmware_package.h"

int main(int argc, char** argv) {
  wzk::cli::StopFlag benchStop;  // outlives the handler below
  wzk::ConsoleBreakHold breaks;
  wzk::ExecutionStateGuard awake;  // no sleep while a run writes the controller
  // Takes the addresses of both guards, so it is declared after them and destroyed before them.
  wzk::RunGuards guards{&breaks, &awake};

  wzk::cli::FlashContext context;
  context.hardwareBus = wzk::FlashHardwareBus();
  context.demoBus = wzk::FlashDemoBus();
  context.package = &wzk::CarriedFirmware();
  // Reads hardwareBus, so it must stay below that assignment. With a null bus the test stops there
  // and the result is false.
  context.carriesStandIn = context.hardwareBus != nullptr && wzk::CarriedFirmwareIsStandIn();
  context.standInNotice = wzk::STANDIN_NOTICE;
  context.programVersion = WZK_PROGRAM_VERSION;
  context.out = &std::cout;
  context.err = &std::cerr;
  context.outIsTerminal = wzk::StdoutIsTerminal();
  context.runGuard = &guards;
  context.stop = &benchStop;
  // Only stored here: OnBreak is not called until the command invokes this. The captured
  // references are to locals of main, which outlive the RunFlash call.
  context.stopOnSignal = [&breaks, &benchStop] {
    breaks.OnBreak([&benchStop](DWORD) { benchStop.Request(); });
  };
  context.notFoundAdvice = &wzk::FlashNotFoundAdvice;
  context.defaultLogPath = wzk::DefaultRunLogPath();
  // The program's own name is left out: with argc 3 the command gets argv[1] and argv[2].
  const int code = wzk::cli::RunFlash({argv + 1, argv + argc}, context);
  std::cout.flush();
  return code;
}
