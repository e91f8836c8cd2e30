#pragma once
// Writes the carried firmware into the controller block by block, verifies
// every block by the checksum the controller reports, and tells the user the
// outcome. Runs on the UI thread with the link already found afresh and held
// off from the monitor.

#include <cstdint>

#include "device/device_link.h"
#include "update/firmware_package.h"
#include "update/run_guard.h"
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

inline constexpr const char* MSG_VERSION_READ_ERROR = "Device version Read Error!";
inline constexpr const char* MSG_VERSION_TOO_HIGH =
    "Device version is higher than File version\nCan't be Updated!";
inline constexpr const char* MSG_ERASE_ERROR = "Device Rom Erase error!";
inline constexpr const char* MSG_DATA_ERROR = "Device Rom Update error!";
inline constexpr const char* MSG_WRITE_ERROR = "Device Rom Write error!";
inline constexpr const char* MSG_CHECKSUM_READ_ERROR = "Device Checksum Read error!";
inline constexpr const char* MSG_CHECKSUM_ERROR = "Checksum error!";
inline constexpr const char* MSG_FIRMWARE_VERSION_ERROR = "Firmware version error!";
inline constexpr const char* CAPTION_ERROR = "Error";
inline constexpr const char* CAPTION_OK = "OK";

// "Update and Verify OK!\nCheckSum:0x%08X\nRelease:0x%04X"
std::string SuccessText(std::uint32_t checksumTotal, std::uint32_t release);

// True when every block was written and verified; the user has then seen the
// success message, and otherwise the message of the step that failed. `guard`,
// if given, is held from the start of the run until just before its outcome
// is shown.
bool RunUpdate(DeviceLink& link, const FirmwarePackage& package, UpdateView& view, UpdateRun& run,
               RunGuard* guard = nullptr);

}  // namespace wzk
