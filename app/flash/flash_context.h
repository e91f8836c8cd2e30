#pragma once
// What both platforms' wzk6804-flash give the command: this build's buses and
// image, the standard streams, the log's place. Each main adds how a signal or
// a console break asks the bench to stop.

#include "cli/flash_command.h"
#include "update/run_guard.h"

namespace wzk {

// `guards` are held by every run and `stop` ends a bench; both must outlive the command.
cli::FlashContext FlashProgramContext(RunGuard& guards, cli::StopFlag& stop);

}  // namespace wzk
