// The bytes the controller sees: command headers, parameters, stale leftovers
// of the never-cleared buffer, and the readers of its replies.
#include <gtest/gtest.h>

#include <numeric>

#include "device/report.h"

namespace wzk {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Slice(const Report& r, std::size_t from, std::size_t to) {  // bytes from..to inclusive
  return Bytes(r.begin() + static_cast<std::ptrdiff_t>(from), r.begin() + static_cast<std::ptrdiff_t>(to) + 1);
}

TEST(ReportTest, CommandHeaders) {
  const struct { Command code; Bytes header; std::uint32_t word; } cases[] = {
      {CMD_VERSION_READ, {0xA5, 0xE1, 0x5A, 0x1E}, 0x1E5AE1A5},
      {CMD_KEEP_ALIVE, {0xA5, 0xE2, 0x5A, 0x1D}, 0x1D5AE2A5},
      {CMD_ROM_ERASE, {0xA5, 0xE3, 0x5A, 0x1C}, 0x1C5AE3A5},
      {CMD_ROM_WRITE, {0xA5, 0xE4, 0x5A, 0x1B}, 0x1B5AE4A5},
      {CMD_CHECKSUM_READ, {0xA5, 0xE5, 0x5A, 0x1A}, 0x1A5AE5A5},
  };
  for (const auto& c : cases) {
    Report r;
    r.fill(0x77);
    SetCommand(r, c.code);
    EXPECT_EQ(r[0], 0x00);
    EXPECT_EQ(Slice(r, 1, 4), c.header) << std::hex << int{c.code};
    const std::uint32_t word = std::uint32_t{r[1]} | std::uint32_t{r[2]} << 8 | std::uint32_t{r[3]} << 16 |
                               std::uint32_t{r[4]} << 24;
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(Slice(r, 5, 64), Bytes(60, 0x77)) << "a header must leave the rest alone";
  }
}

TEST(ReportTest, EraseAndChecksumParameters) {
  const struct { Command code; std::uint32_t address; std::uint8_t block; Bytes expected; } cases[] = {
      {CMD_ROM_ERASE, BlockAddress(0), 0, {0x00, 0x20, 0x00, 0x00, 0x00}},
      {CMD_ROM_ERASE, BlockAddress(55), 55, {0x00, 0xFC, 0x00, 0x00, 0x37}},
      {CMD_CHECKSUM_READ, BlockAddress(55), 1, {0x00, 0xFC, 0x00, 0x00, 0x01}},
      {CMD_CHECKSUM_READ, APP_AREA_START, BLOCK_COUNT, {0x00, 0x20, 0x00, 0x00, 0x38}},
  };
  for (const auto& c : cases) {
    Report r{};
    SetCommand(r, c.code);
    SetAddress(r, c.address);
    if (c.code == CMD_ROM_ERASE) SetBlockIndex(r, c.block);
    else SetBlockCount(r, c.block);
    EXPECT_EQ(Slice(r, 5, 9), c.expected) << std::hex << c.address;
  }
  EXPECT_EQ(BlockAddress(55) + BLOCK_SIZE, 0x10000u);
}

TEST(ReportTest, DataReportCarriesChunkUnchangedAndLeavesStaleBytesForTheNextCommand) {
  Report r{};
  std::array<std::uint8_t, CHUNK_SIZE> chunk;
  std::iota(chunk.begin(), chunk.end(), std::uint8_t{0xC0});
  SetData(r, chunk);
  EXPECT_EQ(r[0], 0x00);
  EXPECT_EQ(Slice(r, 1, 64), Bytes(chunk.begin(), chunk.end()));

  // A write request after a data report carries that report's bytes 5-64.
  std::array<std::uint8_t, CHUNK_SIZE> ff;
  ff.fill(0xFF);
  SetData(r, ff);
  SetCommand(r, CMD_ROM_WRITE);
  EXPECT_EQ(Slice(r, 5, 64), Bytes(60, 0xFF));
  // So do a version request and a keep-alive after an erase: the address and index stay.
  SetCommand(r, CMD_ROM_ERASE);
  SetAddress(r, BlockAddress(3));
  SetBlockIndex(r, 3);
  for (Command code : {CMD_VERSION_READ, CMD_KEEP_ALIVE}) {
    SetCommand(r, code);
    EXPECT_EQ(Slice(r, 5, 9), (Bytes{0x00, 0x2C, 0x00, 0x00, 0x03}));
    EXPECT_EQ(Slice(r, 10, 64), Bytes(55, 0xFF));
  }
}

TEST(ReportTest, ReplyReaders) {
  Report r{};
  r[5] = 0x78; r[6] = 0x15; r[7] = 0x01; r[8] = 0x00;
  EXPECT_EQ(ReplyChecksum(r), 0x00011578u);
  r[5] = 0x00; r[6] = 0x16; r[7] = 0x02; r[8] = 0x23;
  EXPECT_EQ(ReplyMarker(r), 0x0016);
  EXPECT_EQ(ReplyVersion(r), 0x0223u);
  r[5] = 0xFF; r[6] = 0xFF; r[7] = 0xFF; r[8] = 0xFF;
  EXPECT_EQ(ReplyChecksum(r), 0xFFFFFFFFu) << "unsigned, no sign extension";
}

TEST(ReportTest, VersionText) {
  const struct { std::uint32_t version; const char* text; } cases[] = {
      {0x0223, "V2.23"}, {0x0A05, "VA.05"}, {0x0000, "V0.00"}, {0xFFFF, "VFF.FF"}, {0x0300, "V3.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(VersionText(c.version), c.text);
}

}  // namespace
}  // namespace wzk
