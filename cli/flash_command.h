#pragma once
// wzk6804-flash: the update from a terminal, a script or a bench, on the same
// link, identification and update as the window, with the same messages.
// Portable: the executables' mains give it the bus, the carried firmware, the
// streams and the platform's guards.

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/stop_flag.h"
#include "system/child_process.h"
#include "device/hid_bus.h"
#include "monitor/device_monitor.h"
#include "update/firmware_package.h"
#include "update/run_guard.h"
#include "update/run_log.h"

namespace wzk::cli {

inline constexpr const char* FLASH_PROGRAM = "wzk6804-flash";

enum FlashExit : int {
  EXIT_VERIFIED = 0,
  EXIT_UPDATE_FAILED = 1,
  EXIT_USAGE = 2,
  EXIT_NOT_FOUND = 3,
  EXIT_NOT_LOADER = 4,
  EXIT_NEWER_REFUSED = 5,
};

struct FlashContext {
  // The controller's bus, and the firmware written to what is found on it;
  // null: this build has no firmware for a real controller.
  HidBus* hardwareBus = nullptr;
  // The simulated controller for --demo, made on first use; empty: no demo in this build.
  std::function<HidBus&()> demoBus;
  const FirmwarePackage* package = nullptr;
  // The carried image is the stand-in: said on every start that can reach a real controller.
  bool carriesStandIn = false;
  std::string standInNotice;
  std::string programVersion;

  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  bool outIsTerminal = false;

  // Held from before each run until its outcome is printed and logged.
  RunGuard* runGuard = nullptr;
  // For --repeat: asks the bench to stop between runs; outlives the front end's
  // signal handling. stopOnSignal is called when a bench starts: from then on
  // the front end's signals only request `stop`.
  StopFlag* stop = nullptr;
  std::function<void()> stopOnSignal;
  // Advice to add when no controller was found ("" for none), e.g. that one is
  // plugged in but this user may not open it.
  std::function<std::string()> notFoundAdvice;
  std::string defaultLogPath;  // empty: runs are not logged unless --log is given
  FileNameOfText logFileName = nullptr;  // how a log path is read as a file name
  // Where else each run is recorded, beside the log file (the system's journal); may be null.
  RunLog* systemLog = nullptr;
  // For --all: starts this program again with other arguments, one per
  // controller (system/child_process.h); empty: --all is not offered.
  std::function<std::unique_ptr<ChildProcess>(const std::vector<std::string>& args, std::string& error)> startSelf;
  // The monitor's pace: between searches, and between keep-alives while a
  // bench waits for the controller it has just written to go.
  MonitorTimings timings{};
};

// How one run ends as the exit code of a single update.
int ExitCodeOf(const UpdateOutcome& outcome);

// Runs the command line `args` (without the program's name); returns the exit code.
int RunFlash(const std::vector<std::string>& args, FlashContext& context);

}  // namespace wzk::cli
