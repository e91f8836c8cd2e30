#pragma once
// The one firmware image the utility can write, with the checksum the
// controller must report for each of its blocks. Both are fixed at build time
// and live in read-only data; the image bytes are enciphered for the
// controller's loader and are forwarded exactly as stored.

#include <cstdint>
#include <span>

#include "device/report.h"

namespace wzk {

// Version of the firmware in the carried image: shown in the window, and the
// highest controller version the update writes over without Shift held.
inline constexpr std::uint32_t FILE_VERSION = 0x0223;

struct FirmwarePackage {
  std::span<const std::uint8_t, IMAGE_SIZE> image;
  std::span<const std::uint32_t, BLOCK_COUNT> expected;  // what the controller reports per block

  // The 64 bytes of data report `chunk` (0-15) of `block` (0-55).
  std::span<const std::uint8_t, CHUNK_SIZE> Chunk(std::uint32_t block, std::uint32_t chunk) const {
    return image.subspan(block * BLOCK_SIZE + chunk * CHUNK_SIZE).first<CHUNK_SIZE>();
  }
  std::uint32_t Expected(std::uint32_t block) const { return expected[block]; }
};

// Defined by the firmware library the executable is linked with: the stand-in
// development image, or the real one given to the build.
const FirmwarePackage& CarriedFirmware();

}  // namespace wzk
