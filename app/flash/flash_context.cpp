/*
 * Build switches decide which buses the flash command can reach; the rest of its context is filled
 * in the same way for either kind of build.
 */
#include "app/flash/flash_context.h"

#include <iostream>

#include "app/flash/flash_sources.h"
#include "system/child_process.h"
#include "system/run_log_location.h"
#include "update/carried_image.h"
#include "update/firmware_package.h"

namespace wzk {

cli::FlashContext FlashProgramContext(RunGuard& guards, cli::StopFlag& stop) {
  cli::FlashContext context;
  // Outside a template the skipped branch is still type-checked, but its functions are not
  // odr-used, so a build without their source file still links.
  if constexpr (WZK_FLASH_HARDWARE) {
    context.hardwareBus = FlashHardwareBus();
    context.notFoundAdvice = &FlashNotFoundAdvice;
  }
  if constexpr (WZK_FLASH_DEMO) context.demoBus = FlashDemoBus();
  context.package = &CarriedFirmware();
  // Must follow the hardware bus's assignment: while that is null this is false, whatever the
  // image.
  context.carriesStandIn = context.hardwareBus != nullptr && CarriedFirmwareIsStandIn();
  context.standInNotice = STANDIN_NOTICE;
  context.programVersion = WZK_PROGRAM_VERSION;
  context.out = &std::cout;
  context.err = &std::cerr;
  context.outIsTerminal = StdoutIsTerminal();
  context.runGuard = &guards;
  context.stop = &stop;
  context.defaultLogPath = DefaultRunLogPath();
  context.logFileName = &LogFileName;
  context.startSelf = &StartSelf;
  return context;
}

}  // namespace wzk
