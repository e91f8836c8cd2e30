#pragma once
// The one firmware image the utility can write, with the checksum the
// controller must report for each of its blocks. Both are fixed at build time
// and live in read-only data; the image bytes are enciphered for the
// controller's loader and are forwarded exactly as stored.

#include <cstdint>
#include <span>
#include <string_view>

#include "device/controller_model.h"
#include "device/report.h"

namespace wzk {

// Version of the firmware in the carried image: shown in the window, and the
// highest controller version the update writes over without Shift held.
inline constexpr std::uint32_t FILE_VERSION = MODEL.fileVersion;

struct FirmwarePackage {
  std::span<const std::uint8_t, IMAGE_SIZE> image;
  std::span<const std::uint32_t, BLOCK_COUNT> expected;  // what the controller reports per block
  // SHA-256 of the two files the build was given, image.bin and checksums.txt
  // byte for byte as they stood (64 lower-case hexadecimal digits each): what
  // an owner compares with the digests the firmware's maker publishes.
  std::string_view imageSha256;
  std::string_view tableSha256;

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
