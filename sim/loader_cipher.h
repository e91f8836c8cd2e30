#pragma once
// The simulated loader's inner working, shared with the program that makes the
// stand-in development image: how stored image bytes are deciphered, the
// checksum the loader reports over written flash, and where the firmware keeps
// its version. The real loader's versions of these are unknown to the utility,
// which only ever forwards the stored bytes and compares checksums.

#include <cstdint>
#include <span>

namespace wzk::sim {

// Key byte for the flash byte at an absolute address (0x2000-0xFFFF): the
// stored byte is the plain byte XOR this key.
constexpr std::uint8_t LoaderKeyByte(std::uint32_t address) {
  std::uint32_t x = address * 0x9E3779B1u ^ 0x6B5A17C3u;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return static_cast<std::uint8_t>(x);
}

// The loader's checksum: the 32-bit sum of the plain bytes in flash.
constexpr std::uint32_t LoaderChecksum(std::span<const std::uint8_t> plain) {
  std::uint32_t sum = 0;
  for (std::uint8_t b : plain) sum += b;
  return sum;
}

// Application firmware stamps its version in plain flash at this offset from
// the start of the application area: 'V', 'R', major, minor. The loader
// reports it on a version request, or 0 while no firmware is stamped there.
inline constexpr std::uint32_t VERSION_STAMP_OFFSET = 0x100;
inline constexpr std::uint8_t VERSION_STAMP_TAG[2] = {'V', 'R'};

}  // namespace wzk::sim
