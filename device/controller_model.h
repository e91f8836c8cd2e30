#pragma once
// What the program knows of the controller model it updates, declared once:
// the USB IDs its loader carries, the flash its loader rewrites, the version
// of the firmware the build carries for it and the name the window shows for
// it. Everything else reads these through the names beside their users
// (VENDOR_ID, BLOCK_SIZE, FILE_VERSION, DEVICE_NAME, ...). A second model
// would be one more entry here, and its firmware folder.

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

inline constexpr ControllerModel WZK6804{
    .name = "wzk6804",
    .vendorId = 0x0079,
    .productId = 0x1836,
    .appAreaStart = 0x2000,
    .blockSize = 1024,
    .blockCount = 56,  // blocks 0-55, up to 0x10000
    .chunkSize = 64,
    .fileVersion = 0x0223,  // V2.23
};

// The model this build updates.
inline constexpr const ControllerModel& MODEL = WZK6804;

}  // namespace wzk
