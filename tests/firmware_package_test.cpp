// The carried package's shape, and the stand-in image's promises: the table's
// fixed rows and total, and a table that no sum over the stored bytes gives.
#include <gtest/gtest.h>

#include <numeric>

#include "update/firmware_package.h"

namespace wzk {
namespace {

TEST(FirmwarePackageTest, ChunksAndExpectedChecksums) {
  const FirmwarePackage& p = CarriedFirmware();
  EXPECT_EQ(p.Chunk(0, 0).data(), p.image.data());
  // The last chunk there is: 55 * 1024 + 15 * 64 = 57280, and 64 bytes more end the image at 56 *
  // 1024 = 57344.
  EXPECT_EQ(p.Chunk(55, 15).data() - p.image.data(), 57280);
  EXPECT_EQ(p.Chunk(3, 2).data() - p.image.data(), 3 * 1024 + 2 * 64);
  EXPECT_EQ(FILE_VERSION, 0x0223u);

  const struct { std::uint32_t block, checksum; } rows[] = {
      {0, 0x00011578}, {1, 0x000113F9}, {47, 0x000098CE}, {48, 0x00003E5F}, {49, 0}, {50, 0},
      {51, 0}, {52, 0}, {53, 0x00001142}, {54, 0x0000365A}, {55, 0x000000FF},
  };
  for (const auto& r : rows) EXPECT_EQ(p.Expected(r.block), r.checksum) << "block " << r.block;
  // The uint32_t start value makes the sum run in 32 bits unsigned, the width of the rows; a plain
  // 0 would add in int.
  EXPECT_EQ(std::accumulate(p.expected.begin(), p.expected.end(), std::uint32_t{0}), 0x0035C446u);
}

TEST(FirmwarePackageTest, StandInTableCannotBeDerivedFromTheStoredBytes) {
  const FirmwarePackage& p = CarriedFirmware();
  for (std::uint32_t b = 0; b < BLOCK_COUNT; ++b) {
    const auto block = p.image.subspan(b * BLOCK_SIZE, BLOCK_SIZE);
    std::uint32_t bytes = 0, words16 = 0;
    for (std::size_t i = 0; i < BLOCK_SIZE; ++i) bytes += block[i];
    // The shift binds tighter than the |, so each pair is read low byte first: 0x34, 0x12 gives
    // 0x1234. Reading block[i + 1] stays inside the block because BLOCK_SIZE is even.
    for (std::size_t i = 0; i < BLOCK_SIZE; i += 2) words16 += static_cast<std::uint32_t>(block[i] | block[i + 1] << 8);
    EXPECT_NE(bytes, p.Expected(b)) << "block " << b;
    EXPECT_NE(words16, p.Expected(b)) << "block " << b;
  }
}

}  // namespace
}  // namespace wzk
