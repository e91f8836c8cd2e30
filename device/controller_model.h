#pragma once
// What the program knows of the controller model it updates: the USB IDs its
// loader carries, the flash its loader rewrites, the version of the firmware
// the build carries for it, the name the window shows for it, and what is
// known of the checksum table that comes with its firmware. The values are
// data: the model's entry in device/models.json, which configure turns into
// device/model_entry.h (cmake/Model.cmake) and into every other file that
// names the controller. A second model is one more entry there, chosen with
// -DWZK_MODEL=<key>, and its firmware folder. Everything else reads these
// through the names beside their users (VENDOR_ID, BLOCK_SIZE, FILE_VERSION,
// DEVICE_NAME, ...).

#include <array>
#include <cstdint>

namespace wzk {

struct ControllerModel {
  const char* name;            // the Device field's text once a controller is identified
  std::uint16_t vendorId;      // its loader is the HID interface that carries these USB IDs
  std::uint16_t productId;
  // Flash geometry of the application area the loader rewrites.
  std::uint32_t appAreaStart;  // address of block 0
  std::uint32_t blockSize;     // bytes per erase/write block
  std::uint32_t blockCount;    // blocks in the area
  std::uint32_t chunkSize;     // image bytes per data report
  // Version of the firmware in the carried image: shown in the window, and
  // the highest controller version the update writes over without Shift held.
  std::uint32_t fileVersion;
};

// One row of the checksum table the model's firmware comes with, as known
// beforehand: a firmware folder whose table differs there holds another image.
struct KnownChecksum {
  std::uint32_t block;
  std::uint32_t checksum;
};

}  // namespace wzk

#include "device/model_entry.h"  // BUILD_MODEL, KNOWN_CHECKSUMS, KNOWN_CHECKSUM_TOTAL

namespace wzk {

// The model this build updates.
inline constexpr const ControllerModel& MODEL = BUILD_MODEL;

}  // namespace wzk
