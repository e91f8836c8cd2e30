#pragma once
// Writes the carried firmware into the controller block by block, verifies
// every block by the checksum the controller reports, and tells the user the
// outcome. Runs on the UI thread with the link already found afresh and held
// off from the monitor.

#include <cstdint>

#include "device/device_link.h"
#include "update/firmware_package.h"
#include "update/run_guard.h"
#include "update/update_outcome.h"
#include "update/update_view.h"

namespace wzk {

// Sum (mod 2^32) of the checksums the controller reported in the current run.
extern std::uint32_t g_checksumTotal;

// Where a run stands; the dialog keeps one and each run starts it from zero.
struct UpdateRun {
  std::uint8_t blockIndex = 0;        // 0-55; 56 ends the loop
  std::uint32_t blockAddress = 0;     // (blockIndex + 8) * 1024
  std::uint32_t chunkIndex = 0;       // data report within the block, 0-15
  std::uint32_t deviceChecksum = 0;   // what the controller reported for the block
  std::uint32_t expectedChecksum = 0; // what the package says it must report
};

inline constexpr int PROGRESS_STEPS = static_cast<int>(BLOCK_COUNT) + 1;  // 56 blocks + final version read

// Runs the update and returns how it ended; before returning, the outcome has
// been shown through `view` (the window's message box) and the user has
// dismissed it. `guard`, if given, is held from the start of the run until
// just before its outcome is shown.
UpdateOutcome RunUpdate(DeviceLink& link, const FirmwarePackage& package, UpdateView& view, UpdateRun& run,
                        RunGuard* guard = nullptr);

}  // namespace wzk
